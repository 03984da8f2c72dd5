/*
 * Paints a map line in the pattern its line type asks for. DrawLineByStyle drops lines hidden by
 * level, sets the pen width and picks draw functions by the type's kind. Plain strokes and vertex
 * circles read the points directly; other styles work on stretches, the segments that have length.
 * For a repeating pattern a draw function builds a tpattern and hands it to walk, which measures
 * distance along the stretches and calls the pattern at its boundaries. A pattern object carries
 * its state from one boundary to the next, so it serves one walk and starts at the pattern's
 * origin.
 */
#include "mapdoc/elements/linestyles.h"

#include "foundation/realcanvas.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

// Points are widened to double here, so that stepping many small distances along a long line does
// not pile up float rounding.
struct tvec {
    double x = 0, y = 0;
};
tvec operator+(tvec a, tvec b)
{
    return {a.x + b.x, a.y + b.y};
}
tvec operator-(tvec a, tvec b)
{
    return {a.x - b.x, a.y - b.y};
}
tvec operator*(double k, tvec a)
{
    return {k * a.x, k * a.y};
}
// Positive when b points to the left of a. For two unit vectors it is the sine of the angle from a
// to b, which offsetjoint relies on.
double cross(tvec a, tvec b)
{
    return a.x * b.y - a.y * b.x;
}

// A segment of non-zero length: start, end, unit direction, left normal, length.
struct tstretch {
    tvec a, b, u, n;
    double len = 0;
};

// Turns the point range into stretches. Points (0,0) and (3,4) give len 5, u (0.6, 0.8) and n
// (-0.8, 0.6). A line with fewer than two points, or with all its points equal, gives an empty
// list, and walk then draws nothing.
std::vector<tstretch> stretchesof(const tline &line)
{
    std::vector<tstretch> out;
    if (line.pointcount() < 2)
        return out;
    tfloatpoint p = line.pointat(line.firstpoint);
    for (int32_t i = line.firstpoint + 1; i <= line.lastpoint; ++i) {
        const tfloatpoint q = line.pointat(i);
        tstretch s;
        s.a = {p.x, p.y};
        s.b = {q.x, q.y};
        const tvec d = s.b - s.a;
        s.len = std::hypot(d.x, d.y);
        p = q;
        // Repeated points are dropped because they have no direction. The negated test also drops
        // a NaN length, which a plain test for zero would let through.
        if (!(s.len > 0))
            continue;
        s.u = (1 / s.len) * d;
        s.n = {-s.u.y, s.u.x};
        out.push_back(s);
    }
    return out;
}

void stroke(trealcanvas &canvas, tvec a, tvec b)
{
    canvas.line(a.x, a.y, b.x, b.y);
}

// A rectangle aligned with u around c: half length along u, half width across.
void box(trealcanvas &canvas, tvec c, const tstretch &s, double along, double across)
{
    // The corners are in ring order, so joining each to the next, and the last to the first,
    // closes the rectangle without diagonals.
    const tvec p[4] = {c + along * s.u + across * s.n, c - along * s.u + across * s.n,
                       c - along * s.u - across * s.n, c + along * s.u - across * s.n};
    for (int k = 0; k < 4; ++k)
        stroke(canvas, p[k], p[(k + 1) % 4]);
}

// Where the pattern stands at a step boundary or at the end of a segment.
struct tplace {
    tvec p;       // the boundary point or the vertex
    tvec pen;     // the pen position before it: the last boundary or the segment's start
    size_t k = 0; // the stretch
    // Null while walk is consuming the phase, so a pattern may follow it only when draw is true.
    const tstretch *s = nullptr;
};

// A repeating pattern walked along a line.
class tpattern
{
  public:
    virtual ~tpattern() = default;
    // Acts at a boundary (nothing is drawn while the phase is consumed) and
    // gives the next step.
    virtual double boundary(const tplace &at, bool draw) = 0;
    // The two segment hooks are called only while drawing, so s is set in both. They let a pattern
    // start or finish a stroke at a vertex, where its direction changes.
    virtual void segmentstart(const tplace &) {}
    virtual void segmentend(const tplace &) {}
};

struct twalkspec {
    double period = 0;
    // Distance from the pattern's origin to its first boundary. It may differ from the steps that
    // follow, and it must match the state in which the pattern object starts.
    double firststep = 0;
    // The alternating families also act at a boundary that falls on a vertex.
    bool inclusive = false;
    // Optional; when set, it is looked at once per stretch, so a stop takes effect at the next
    // vertex and not in the middle of a long segment.
    const bool *abort = nullptr;
};

// Phase is how far into the pattern the line's first point lies. Take dash 3, gap 2, phase 4: the
// dash boundary uses 3, the remaining 1 lies in the gap, and rest becomes 1. A stretch of length
// 10 then has boundaries at 1, 4, 6 and 9, giving dashes 1 to 4 and 6 to 9, and the last 1 of the
// stretch is taken off the next gap.
void walk(const std::vector<tstretch> &ss, double phase, const twalkspec &spec, tpattern &pattern)
{
    const double period = spec.period;
    // A pattern without length would never leave its first vertex.
    if (!(period > 0) || !std::isfinite(period))
        return;
    if (!std::isfinite(phase))
        phase = 0;
    // Only a shortcut for the loop below, which would otherwise add the period one at a time to a
    // huge negative phase. fmod keeps the sign, so -323 with period 5 becomes -3 and the loop then
    // makes it 2.
    if (phase < -64 * period)
        phase = std::fmod(phase, period);
    while (phase < 0)
        phase += period;
    double step = spec.firststep;
    // Steps too small to move the pen (or a huge count of marks from a file)
    // would keep the painter busy for ever; no view shows this many marks.
    constexpr int64_t maxboundaries = int64_t(1) << 22;
    int64_t boundaries = 0;
    const tplace none;
    // The boundaries before the first point are still reported, with draw false, so that the
    // pattern's dash, counter and side states are right when drawing begins. A phase equal to the
    // step is left alone: rest is then 0 and that boundary falls on the first point.
    while (phase > step) {
        phase -= step;
        step = pattern.boundary(none, false);
        // From its first boundary on the pattern repeats itself every period.
        if (++boundaries == 1 && phase > 64 * period)
            phase = std::fmod(phase, period);
        if (boundaries > maxboundaries)
            return;
    }
    double rest = step - phase;
    for (size_t k = 0; k < ss.size(); ++k) {
        if (spec.abort && *spec.abort)
            return;
        const tstretch &s = ss[k];
        tplace at;
        at.k = k;
        at.s = &s;
        at.p = s.a;
        at.pen = s.a;
        pattern.segmentstart(at);
        double along = 0;
        double left = s.len;
        // Decides who owns a boundary that falls exactly on a vertex. Inclusive patterns act at
        // the end of this stretch, with its normal, and so can mark the line's last point. The
        // others carry a rest of 0 into the next stretch and act there with its normal; at the
        // last point they do nothing.
        while (spec.inclusive ? left >= rest : left > rest) {
            along += rest;
            left -= rest;
            at.p = s.a + along * s.u;
            // Called before pen moves, because a dash that ends here is stroked from the old pen
            // to p.
            rest = pattern.boundary(at, true);
            at.pen = at.p;
            if (++boundaries > maxboundaries)
                return;
        }
        // What is left of the step goes on into the next stretch, so the pattern follows the
        // length of the line round its corners and does not restart at each vertex.
        rest -= left;
        at.p = s.b;
        pattern.segmentend(at);
    }
}

bool drawable(const trealcanvas &canvas, const tline &line)
{
    return line.inwindow(canvas);
}

// The state flips at each boundary, and a dash is stroked when it ends. It begins inside a dash,
// so the walk's first step must be the dash length.
class tdashed : public tpattern
{
  public:
    tdashed(trealcanvas &c, double gap, double dash) : canvas_(c), gap_(gap), dash_(dash) {}
    double boundary(const tplace &at, bool draw) override
    {
        dashing_ = !dashing_;
        if (dashing_)
            return dash_;
        if (draw)
            stroke(canvas_, at.pen, at.p);
        return gap_;
    }
    // A dash that runs round a corner is drawn in parts: up to the vertex here, and from the start
    // of the next stretch at its end.
    void segmentend(const tplace &at) override
    {
        if (dashing_)
            stroke(canvas_, at.pen, at.p);
    }

  private:
    trealcanvas &canvas_;
    double gap_, dash_;
    bool dashing_ = true;
};

// Dashes of length hatch; between two dashes n dots interval apart.
class tdotdash : public tpattern
{
  public:
    tdotdash(int32_t n, double interval, double hatch)
        : n_(n), counter_(n), interval_(interval), hatch_(hatch)
    {
    }
    // With n = 2, interval 1 and hatch 4 the boundaries lie at 4 (dash ends), 5 and 6 (dots) and 7
    // (next dash starts). The period is therefore hatch + (n + 1) * interval, here 7, and the
    // callers must pass walk the same sum.
    double boundary(const tplace &at, bool draw) override
    {
        if (state_ == 0) {
            dashend(at, draw);
            state_ = 2;
            return interval_;
        }
        if (counter_ > 0) {
            if (draw)
                dot(at);
            --counter_;
            return interval_;
        }
        counter_ = n_;
        state_ = 0;
        dashstart(at, draw);
        return hatch_;
    }

  protected:
    // The dash hooks are called with the draw flag even while the phase is consumed, so a subclass
    // can keep its state; dot is called only when something is to be drawn.
    virtual void dashend(const tplace &, bool) {}
    virtual void dashstart(const tplace &, bool) {}
    virtual void dot(const tplace &) {}
    bool dashing() const { return state_ == 0; }

  private:
    int32_t n_, counter_;
    double interval_, hatch_;
    int state_ = 0;
};

class tdotdashpainter : public tdotdash
{
  public:
    tdotdashpainter(trealcanvas &c, int32_t n, double interval, double hatch)
        : tdotdash(n, interval, hatch), canvas_(c)
    {
    }
    void segmentend(const tplace &at) override
    {
        if (dashing())
            stroke(canvas_, at.pen, at.p);
    }

  protected:
    void dashend(const tplace &at, bool draw) override
    {
        if (draw)
            stroke(canvas_, at.pen, at.p);
    }
    void dot(const tplace &at) override { canvas_.point(at.p.x, at.p.y); }

  private:
    trealcanvas &canvas_;
};

// Puts a cross tick at both ends of the dashes. The start tick is held back until the dash or the
// stretch ends, whichever comes first, so it still gets the normal of the stretch on which the
// dash began. The dash in which the line starts gets no start tick.
class tendticks : public tdotdash
{
  public:
    tendticks(trealcanvas &c, int32_t n, double size, double interval, double hatch)
        : tdotdash(n, interval, hatch), canvas_(c), size_(size)
    {
    }
    void segmentend(const tplace &at) override
    {
        if (pending_)
            tick(start_, *at.s);
        pending_ = false;
    }

  protected:
    void dashend(const tplace &at, bool draw) override
    {
        if (!draw)
            return;
        if (pending_)
            tick(start_, *at.s);
        pending_ = false;
        tick(at.p, *at.s);
    }
    void dashstart(const tplace &at, bool draw) override
    {
        // A dash begun before the line's first point has no start of its own.
        pending_ = draw;
        start_ = at.p;
    }

  private:
    void tick(tvec p, const tstretch &s) { stroke(canvas_, p - size_ * s.n, p + size_ * s.n); }

    trealcanvas &canvas_;
    double size_;
    bool pending_ = false;
    tvec start_;
};

// Groups of n marks step apart, groups longstep apart.
class tgroups : public tpattern
{
  public:
    tgroups(int32_t n, double step, double longstep) : n_(n), counter_(n), step_(step), longstep_(longstep) {}
    // The first boundary of a group carries no mark. With n = 2, step 1 and longstep 5, a group
    // opening at 0 has marks at 1 and 2, closes at 3, and the next opens at 8. The last mark of
    // one group and the first of the next are thus longstep + 2 * step apart, and the period is
    // longstep + (n + 1) * step.
    double boundary(const tplace &at, bool draw) override
    {
        if (state_ == 0) {
            state_ = 2;
            return step_;
        }
        if (counter_ > 0) {
            if (draw)
                mark(at);
            --counter_;
            return step_;
        }
        counter_ = n_;
        state_ = 0;
        return longstep_;
    }

  protected:
    virtual void mark(const tplace &at) = 0;

  private:
    int32_t n_, counter_;
    double step_, longstep_;
    int state_ = 0;
};

// Mode 0 draws a tick across the line, size to each side. Any other mode draws it to the left only
// and ends it in a circle.
class tticks : public tgroups
{
  public:
    tticks(trealcanvas &c, int32_t mode, int32_t n, double size, double step, double longstep)
        : tgroups(n, step, longstep), canvas_(c), mode_(mode), size_(size), step_(step)
    {
    }

  protected:
    void mark(const tplace &at) override
    {
        const tstretch &s = *at.s;
        if (mode_ == 0) {
            stroke(canvas_, at.p - size_ * s.n, at.p + size_ * s.n);
            return;
        }
        const tvec end = at.p + size_ * s.n;
        stroke(canvas_, at.p, end);
        // The circle's radius is the step between the marks, so a wider spacing also makes larger
        // circles.
        canvas_.circle(end.x, end.y, step_);
    }

  private:
    trealcanvas &canvas_;
    int32_t mode_;
    double size_, step_;
};

class tcircles : public tgroups
{
  public:
    tcircles(trealcanvas &c, int32_t n, double radius, double step, double longstep)
        : tgroups(n, step, longstep), canvas_(c), radius_(radius)
    {
    }

  protected:
    void mark(const tplace &at) override { canvas_.circle(at.p.x, at.p.y, radius_); }

  private:
    trealcanvas &canvas_;
    double radius_;
};

class thalfcircles : public tgroups
{
  public:
    thalfcircles(trealcanvas &c, int32_t n, double radius, double step, double longstep)
        : tgroups(n, step, longstep), canvas_(c), radius_(radius)
    {
    }

  protected:
    void mark(const tplace &at) override
    {
        // The arc is centred on the line's direction: for u (0, 1) the angle is 90 and the arc
        // runs from 0 to 180 degrees, bulging forward along the line.
        const double angle = std::atan2(at.s->u.y, at.s->u.x) * 180 / std::numbers::pi;
        canvas_.arc(at.p.x, at.p.y, radius_, angle - 90, angle + 90);
    }

  private:
    trealcanvas &canvas_;
    double radius_;
};

// Ticks on the right of the line only, size1 first and then size2 in turn. The turn also changes
// at boundaries consumed by the phase, so a shifted line starts with the right size.
class talternateticks : public tpattern
{
  public:
    talternateticks(trealcanvas &c, double size1, double size2, double step)
        : canvas_(c), size1_(size1), size2_(size2), step_(step)
    {
    }
    double boundary(const tplace &at, bool draw) override
    {
        if (draw)
            stroke(canvas_, at.p, at.p - (second_ ? size2_ : size1_) * at.s->n);
        second_ = !second_;
        return step_;
    }

  private:
    trealcanvas &canvas_;
    double size1_, size2_, step_;
    bool second_ = false;
};

// Cross rungs joined by one rail at a time, first on the left, then on the right, which gives a
// square wave and not a closed ladder. A rail runs straight from rung to rung, also across a
// vertex, and none is drawn after the last boundary.
class tladder : public tpattern
{
  public:
    tladder(trealcanvas &c, double halfwidth, double step) : canvas_(c), w_(halfwidth), step_(step) {}
    void segmentstart(const tplace &at) override
    {
        // The opening rung belongs to the line's first point alone; without the flag each vertex
        // would get one.
        if (started_)
            return;
        started_ = true;
        rung(at);
    }
    double boundary(const tplace &at, bool draw) override
    {
        if (draw) {
            const tvec l = at.p + w_ * at.s->n, r = at.p - w_ * at.s->n;
            stroke(canvas_, r, l);
            if (rightside_)
                stroke(canvas_, right_, r);
            else
                stroke(canvas_, left_, l);
            left_ = l;
            right_ = r;
        }
        rightside_ = !rightside_;
        return step_;
    }

  private:
    void rung(const tplace &at)
    {
        left_ = at.p + w_ * at.s->n;
        right_ = at.p - w_ * at.s->n;
        stroke(canvas_, right_, left_);
    }

    trealcanvas &canvas_;
    double w_, step_;
    bool started_ = false, rightside_ = false;
    tvec left_, right_;
};

class tdotpairs : public tpattern
{
  public:
    tdotpairs(trealcanvas &c, double size, double step) : canvas_(c), size_(size), step_(step) {}
    double boundary(const tplace &at, bool draw) override
    {
        if (draw) {
            const tvec a = at.p + size_ * at.s->n, b = at.p - size_ * at.s->n;
            // A stroke from a point to itself stands for a dot as wide as the pen.
            stroke(canvas_, a, a);
            stroke(canvas_, b, b);
        }
        return step_;
    }

  private:
    trealcanvas &canvas_;
    double size_, step_;
};

class tchevrons : public tpattern
{
  public:
    tchevrons(trealcanvas &c, int32_t n, double size1, double size2, double step1, double step2)
        : canvas_(c), n_(n), size1_(size1), size2_(size2), step1_(step1), step2_(step2)
    {
    }
    double boundary(const tplace &at, bool draw) override
    {
        // Both arms point to the right of the line. For u (1, 0) and size 2 they end at (1, -1.73)
        // and (-1, -1.73) from p, so the closing stroke for n_ 1 makes an equilateral triangle
        // with its tip on the line.
        if (draw) {
            constexpr double c30 = 0.8660254038, s30 = 0.5;
            const tvec u = at.s->u;
            const double f = second_ ? size2_ : size1_;
            // u turned by -60 and by -120 degrees.
            const tvec a = at.p + f * tvec{s30 * u.x + c30 * u.y, -c30 * u.x + s30 * u.y};
            const tvec b = at.p + f * tvec{-s30 * u.x + c30 * u.y, -c30 * u.x - s30 * u.y};
            stroke(canvas_, at.p, a);
            stroke(canvas_, at.p, b);
            if (n_ == 1)
                stroke(canvas_, a, b);
        }
        // The flag picks both the size of the next mark and the distance to it: step1 leads to a
        // mark of size1, step2 to one of size2.
        second_ = !second_;
        return second_ ? step2_ : step1_;
    }

  private:
    trealcanvas &canvas_;
    int32_t n_;
    double size1_, size2_, step1_, step2_;
    bool second_ = false;
};

// The point where the offset carriers of stretches k and k + 1 meet; the
// offset start of k + 1 when they run (almost) parallel.
tvec offsetjoint(const std::vector<tstretch> &ss, size_t k, double w, double limit, bool scaled)
{
    const tstretch &s = ss[k], &t = ss[k + 1];
    const tvec p = s.a + w * s.n, q = t.a + w * t.n;
    const double turn = cross(s.u, t.u);
    // Near zero when the line runs straight on and also when it doubles back; in both cases
    // dividing by it would throw the joint far away.
    const double test = scaled ? turn * w * w : turn;
    // Unscaled, the limit is a sine. Scaled, it depends on the offset: with w 0.5 and limit 0.1,
    // turns with a sine up to 0.4 still take the offset start.
    if (std::fabs(test) <= limit)
        return q;
    // Crossing both carriers with t.u removes the unknown distance along t. For
    // (0,0)-(10,0)-(10,5) and w = 1, p is (0,1), q is (9,0), turn is 1 and along is 9, so the
    // joint is (9,1).
    const double along = cross(q - p, t.u) / turn;
    return p + along * s.u;
}

// Draws dashes as outlines: one side on the line itself, the other w away along the left normal.
// farpen_ is the pen of the offset side and has to be carried separately, because at corners it
// moves to the joint and not to the offset of the vertex. The stretches are held by reference and
// must outlive the walk.
class thollow : public tpattern
{
  public:
    thollow(trealcanvas &c, const std::vector<tstretch> &ss, double gap, double dash, double w)
        : canvas_(c), ss_(ss), gap_(gap), dash_(dash), w_(w)
    {
    }
    double boundary(const tplace &at, bool draw) override
    {
        dashing_ = !dashing_;
        if (!draw)
            return dashing_ ? dash_ : gap_;
        const tvec far = at.p + w_ * at.s->n;
        if (dashing_) {
            stroke(canvas_, at.p, far);
            farpen_ = far;
            return dash_;
        }
        stroke(canvas_, at.pen, at.p);
        stroke(canvas_, farpen_, far);
        stroke(canvas_, at.p, far);
        return gap_;
    }
    void segmentstart(const tplace &at) override
    {
        if (!dashing_)
            return;
        // Only the line's first point gets a cap here. A dash that comes round a later vertex goes
        // on from the joint left in farpen_ by segmentend.
        if (at.k == 0) {
            farpen_ = at.p + w_ * at.s->n;
            stroke(canvas_, at.p, farpen_);
        }
    }
    void segmentend(const tplace &at) override
    {
        if (!dashing_)
            return;
        const bool last = at.k + 1 == ss_.size();
        // The last stretch has no successor to meet, so its offset side ends square to the line
        // and is closed with a cap.
        const tvec far = last ? at.p + w_ * at.s->n : offsetjoint(ss_, at.k, w_, 0.01, false);
        stroke(canvas_, at.pen, at.p);
        stroke(canvas_, farpen_, far);
        farpen_ = far;
        if (last)
            stroke(canvas_, at.p, far);
    }

  private:
    trealcanvas &canvas_;
    const std::vector<tstretch> &ss_;
    double gap_, dash_, w_;
    bool dashing_ = true;
    tvec farpen_;
};

// H-shaped marks in pairs, the first interval high and the second size high. With interval 2 and
// hatch 6, and a first step of 3, they stand at 3, 5, 11 and 13.
class thmarks : public tpattern
{
  public:
    thmarks(trealcanvas &c, double size, double interval, double hatch)
        : canvas_(c), size_(size), interval_(interval), hatch_(hatch)
    {
    }
    double boundary(const tplace &at, bool draw) override
    {
        if (draw) {
            const tstretch &s = *at.s;
            const double size = bigger_ ? size_ : interval_;
            const double l = interval_ / 2;
            // Moves the centre half a height to the right, so the posts run from the line outwards
            // and the mark touches the line at any height.
            const tvec c = at.p - (size / 2) * s.n;
            stroke(canvas_, c - (l / 2) * s.u, c + (l / 2) * s.u);
            for (double side : {-1.0, 1.0}) {
                const tvec post = c + (side * l / 2) * s.u;
                stroke(canvas_, post + (size / 2) * s.n, post - (size / 2) * s.n);
            }
        }
        bigger_ = !bigger_;
        longstep_ = !longstep_;
        return longstep_ ? hatch_ : interval_;
    }

  private:
    trealcanvas &canvas_;
    double size_, interval_, hatch_;
    bool bigger_ = false, longstep_ = true;
};

// Guards the steps one by one, since walk checks only their sum: gap -1 and dash 3 have a valid
// period of 2 but would move the pattern backwards. NaN fails the comparison and is refused too.
bool nonnegative(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return v >= 0; });
}

} // namespace

// Gives the one shared hook by reference, so it is installed by assigning to the result. It may be
// unset, and DrawLineByStyle tests it before the call.
tlinelabelpainter &linelabelpainter()
{
    static tlinelabelpainter painter;
    return painter;
}

// Sets the colour before looking at the points, so the canvas keeps it even when the line has too
// few points to draw.
void drawplain(trealcanvas &canvas, const tline &line, tcolor colour)
{
    if (!drawable(canvas, line))
        return;
    canvas.setcolor(colour);
    if (line.pointcount() < 2)
        return;
    tfloatpoint a = line.pointat(line.firstpoint);
    for (int32_t i = line.firstpoint + 1; i <= line.lastpoint; ++i) {
        const tfloatpoint b = line.pointat(i);
        canvas.line(a.x, a.y, b.x, b.y);
        a = b;
    }
}

void drawdashed(trealcanvas &canvas, const tline &line, tcolor colour, double gap, double dash)
{
    if (!drawable(canvas, line))
        return;
    canvas.setcolor(colour);
    if (!nonnegative({gap, dash}))
        return;
    tdashed p(canvas, gap, dash);
    walk(stretchesof(line), line.dashphase, {dash + gap, dash}, p);
}

void drawdotdash(trealcanvas &canvas, const tline &line, tcolor colour, int32_t n, double interval,
                 double hatch)
{
    if (!drawable(canvas, line))
        return;
    canvas.setcolor(colour);
    n = std::max(n, 0);
    if (!nonnegative({interval, hatch}))
        return;
    tdotdashpainter p(canvas, n, interval, hatch);
    // The period and first step repeat those in drawendticks, and both start from the same
    // dashphase; this keeps the ticks on the ends of the dashes when a style draws the two over
    // each other.
    walk(stretchesof(line), line.dashphase, {hatch + (n + 1.0) * interval, hatch}, p);
}

void drawendticks(trealcanvas &canvas, const tline &line, tcolor colour, int32_t n, double size,
                  double interval, double hatch)
{
    if (!drawable(canvas, line))
        return;
    canvas.setcolor(colour);
    n = std::max(n, 0);
    if (!nonnegative({interval, hatch}))
        return;
    tendticks p(canvas, n, size, interval, hatch);
    walk(stretchesof(line), line.dashphase, {hatch + (n + 1.0) * interval, hatch}, p);
}

// firststep is the distance to the boundary that opens the first group; the first mark follows one
// step later.
void drawtickgroups(trealcanvas &canvas, const tline &line, tcolor colour, int32_t mode, int32_t n,
                    double firststep, double size, double step, double longstep)
{
    if (!drawable(canvas, line))
        return;
    canvas.setcolor(colour);
    n = std::max(n, 0);
    if (!nonnegative({step, longstep}))
        return;
    tticks p(canvas, mode, n, size, step, longstep);
    walk(stretchesof(line), line.dashphase, {longstep + (n + 1.0) * step, firststep}, p);
}

// firstoffset brings the first group closer to the line's start; with 0 the line begins at the
// start of a full longstep.
void drawcirclegroups(trealcanvas &canvas, const tline &line, tcolor colour, int32_t n, double firstoffset,
                      double radius, double step, double longstep)
{
    if (!drawable(canvas, line))
        return;
    canvas.setcolor(colour);
    n = std::max(n, 0);
    if (!nonnegative({step, longstep}))
        return;
    tcircles p(canvas, n, radius, step, longstep);
    walk(stretchesof(line), line.dashphase, {longstep + (n + 1.0) * step, longstep - firstoffset}, p);
}

void drawhalfcircles(const bool &abort, trealcanvas &canvas, const tline &line, tcolor colour, int32_t n,
                     double radius, double step, double longstep)
{
    if (!drawable(canvas, line))
        return;
    canvas.setcolor(colour);
    n = std::max(n, 0);
    if (!nonnegative({step, longstep}))
        return;
    thalfcircles p(canvas, n, radius, step, longstep);
    twalkspec spec{longstep + (n + 1.0) * step, longstep};
    // The pointer refers to the caller's flag, so a change made during the walk is seen.
    spec.abort = &abort;
    walk(stretchesof(line), line.dashphase, spec, p);
}

void drawvertexcircles(trealcanvas &canvas, const tline &line, tcolor colour)
{
    if (!drawable(canvas, line))
        return;
    canvas.setcolor(colour);
    // With a map scale of 10000 the radius is 7.5 in the units of the points.
    const double r = mapscale() * 0.75 / 1000;
    tfloatpoint prev{};
    for (int32_t i = line.firstpoint; i <= line.lastpoint; ++i) {
        const tfloatpoint p = line.pointat(i);
        // Only repeats that directly follow each other are skipped. The first point needs its own
        // test, as prev holds no point yet.
        if (i == line.firstpoint || p.x != prev.x || p.y != prev.y)
            canvas.circle(p.x, p.y, r);
        prev = p;
    }
}

// Treats each stretch by itself, without dashphase: a box (n 3) or circle at its start, and two
// arrowheads, hatch in from either end, whose tips point at each other. The line's last point
// starts no stretch and gets a single point instead.
void drawsegmentarrows(trealcanvas &canvas, const tline &line, tcolor colour, int32_t n, double size,
                       double hatch)
{
    if (!drawable(canvas, line))
        return;
    canvas.setcolor(colour);
    const double a = mapscale() / 1000, b = mapscale() / 2000;
    const bool fullshaft = shellsettings().plotel;
    for (const tstretch &s : stretchesof(line)) {
        if (n == 3)
            box(canvas, s.a, s, size, size);
        else
            canvas.circle(s.a.x, s.a.y, size);
        const tvec a1 = s.a + hatch * s.u;
        stroke(canvas, a1 - a * s.u + b * s.n, a1);
        stroke(canvas, a1 - a * s.u - b * s.n, a1);
        const tvec a2 = s.b - hatch * s.u;
        // For n 2 the shaft stops at the circle's rim and leaves the circle empty. On a stretch
        // from 0 to 100 with size 5 and hatch 20 the strokes cover 5 to 20 and 80 to 95; the
        // middle is filled only with the plotel setting.
        const tvec from = n == 2 ? s.a + size * s.u : s.a;
        const tvec to = n == 2 ? s.b - size * s.u : s.b;
        if (fullshaft) {
            stroke(canvas, from, to);
        } else {
            stroke(canvas, from, a1);
            stroke(canvas, a2, to);
        }
        stroke(canvas, a2 + a * s.u + b * s.n, a2);
        stroke(canvas, a2 + a * s.u - b * s.n, a2);
    }
    if (line.pointcount() > 0) {
        const tfloatpoint e = line.pointat(line.lastpoint);
        canvas.point(e.x, e.y);
    }
}

// The step needs no check of its own here: the period is 2 * step, so walk refuses a zero,
// negative or NaN step.
void drawalternateticks(trealcanvas &canvas, const tline &line, tcolor colour, double size1, double size2,
                        double step)
{
    canvas.setcolor(colour);
    talternateticks p(canvas, size1, size2, step);
    walk(stretchesof(line), line.dashphase, {2 * step, step, true}, p);
}

void drawdoubleline(trealcanvas &canvas, const tline &line, tcolor colour, double halfwidth)
{
    canvas.setcolor(colour);
    const std::vector<tstretch> ss = stretchesof(line);
    if (ss.empty())
        return;
    // One pass for the left side and one for the right. The pen goes from joint to joint, so the
    // parallels meet at corners; at the line's two ends they stop square to it.
    for (double w : {halfwidth, -halfwidth}) {
        tvec pen = ss.front().a + w * ss.front().n;
        for (size_t k = 0; k + 1 < ss.size(); ++k) {
            const tvec joint = offsetjoint(ss, k, w, 0.1, true);
            stroke(canvas, pen, joint);
            pen = joint;
        }
        stroke(canvas, pen, ss.back().b + w * ss.back().n);
    }
}

void drawladder(trealcanvas &canvas, const tline &line, tcolor colour, double halfwidth, double step)
{
    canvas.setcolor(colour);
    tladder p(canvas, halfwidth, step);
    walk(stretchesof(line), line.dashphase, {2 * step, step, true}, p);
}

void drawdotpairs(trealcanvas &canvas, const tline &line, tcolor colour, double size, double step)
{
    canvas.setcolor(colour);
    tdotpairs p(canvas, size, step);
    walk(stretchesof(line), line.dashphase, {step, step, true}, p);
}

void drawchevrons(trealcanvas &canvas, const tline &line, tcolor colour, int32_t n, double size1,
                  double size2, double step1, double step2)
{
    canvas.setcolor(colour);
    if (!nonnegative({step1, step2}))
        return;
    tchevrons p(canvas, n, size1, size2, step1, step2);
    walk(stretchesof(line), line.dashphase, {step1 + step2, step1, true}, p);
}

void drawhollowdashes(trealcanvas &canvas, const tline &line, tcolor colour, double gap, double dash,
                      double size)
{
    // The given colour counts only as zero or not zero; other colours all come out as 11.
    canvas.setcolor(colour != 0 ? 11 : 0);
    if (!nonnegative({gap, dash}))
        return;
    // A positive width on the line itself overrides the size from its type.
    const double w = line.width > 0 ? line.width : size;
    // Kept in a variable because the pattern refers to the list as well as walk.
    const std::vector<tstretch> ss = stretchesof(line);
    thollow p(canvas, ss, gap, dash, w);
    walk(ss, line.dashphase, {gap + dash, dash}, p);
}

// Works on each stretch separately and ignores dashphase, so the chain starts anew at every
// vertex, with two nested squares there.
void drawboxchain(trealcanvas &canvas, const tline &line, tcolor colour, double size, double interval,
                  double hatch)
{
    canvas.setcolor(colour);
    // Steps that do not move would never end the walk along a segment.
    const bool stations = nonnegative({interval, hatch}) && interval + hatch > 0;
    for (const tstretch &s : stretchesof(line)) {
        box(canvas, s.a, s, size, size);
        box(canvas, s.a, s, size / 2, size / 2);
        double dist = (interval + hatch) / 2;
        tvec prev = s.a;
        for (int k = 0; stations; ++k) {
            const bool h = k % 2 == 0;
            const double step = h ? hatch : interval;
            // A step is taken only if more than interval remains after it, which keeps the boxes
            // clear of the next vertex. With length 20, interval 2 and hatch 4, dist goes 3, 7, 9,
            // 13, 15; the next step would leave 1, so the loop ends.
            if (!(s.len - dist - step > interval))
                break;
            dist += step;
            const tvec station = s.a + dist * s.u;
            if (h) {
                const tvec c = 0.5 * (prev + station);
                box(canvas, c, s, hatch / 2, size);
                box(canvas, c, s, hatch / 2, size / 2);
            }
            prev = station;
        }
        stroke(canvas, s.a, s.b);
    }
}

void drawhmarks(trealcanvas &canvas, const tline &line, tcolor colour, double size, double interval,
                double hatch)
{
    canvas.setcolor(colour);
    if (!nonnegative({interval, hatch}))
        return;
    double first = hatch / 2;
    double phase = line.dashphase;
    const double half = line.length() / 2;
    // A line too short for the normal spacing gets its first mark in the middle, whatever its
    // dashphase, provided half its length exceeds half of both size and interval. With length 12,
    // hatch 10, size 4 and interval 8 the mark stands at 6 and the next, at 14, is off the line.
    if (half < hatch && half > size / 2 && half > interval / 2) {
        first = half;
        phase = 0;
    }
    thmarks p(canvas, size, interval, hatch);
    walk(stretchesof(line), phase, {hatch + interval, first, true}, p);
}

// Entry point for drawing one line. A null line or one whose levels are all switched off returns
// early, without touching the pen or the label.
void DrawLineByStyle(const bool &abort, trealcanvas &canvas, tline *line, tcolor colour)
{
    if (!line)
        return;
    const tshellsettings &settings = shellsettings();
    if ((line->levelmask & settings.drawlevel) == 0)
        return;
    const tlinetype &t = linetypes()[line->linetype];
    // On screen the thin pen is the reciprocal of the scale, so it does not grow with the zoom;
    // fabs keeps it positive when the scale is negative. Print output always uses the type's
    // thickness.
    if (settings.thinlines && !canvas.printoutput())
        canvas.setpenwidth(1 / std::fabs(static_cast<double>(canvas.scalex())));
    else
        canvas.setpenwidth(t.sthickness);
    const double h = t.shatch, i = t.sinterval, d = t.sdistance, f = t.sfourth;
    // A negative count from a file would divide by zero below.
    const int32_t n = std::max(t.points, 0);
    const int32_t tr = t.transverse;
    tline &l = *line;
    switch (t.kind) {
    case 2:
    case 8:
    case 24:
        drawdashed(canvas, l, colour, i, h);
        break;
    case 4:
        if (l.patterned)
            drawdashed(canvas, l, colour, i, h);
        else
            drawplain(canvas, l, colour);
        break;
    case 5:
        drawdotdash(canvas, l, colour, n, i, h);
        break;
    case 6:
        drawvertexcircles(canvas, l, colour);
        break;
    case 7:
        drawdotdash(canvas, l, colour, n, i, h);
        drawendticks(canvas, l, colour, n, d, i, h);
        break;
    case 9:
        drawplain(canvas, l, colour);
        drawtickgroups(canvas, l, colour, 0, n, h / (n + 1.0), d, i, h);
        break;
    case 10:
        if (h > 0)
            drawdashed(canvas, l, colour, i * (n + 1.0), h);
        drawcirclegroups(canvas, l, colour, n, 0, d, i, h);
        break;
    case 11:
        if (h > 0)
            drawdashed(canvas, l, colour, i, h);
        // Spreads n ticks evenly inside a dash and skips tr dashes between groups. With h 6, i 2,
        // n 2 and tr 1 the ticks stand at 2 and 4, the group closes at 6, and the long step of 10
        // leads to 16, the start of the third dash.
        drawtickgroups(canvas, l, colour, 0, n, 0, d, h / (n + 1.0), i + (h + i) * tr);
        break;
    case 12:
        // Passes points unclamped, since here it selects a form and is not a count.
        drawsegmentarrows(canvas, l, colour, t.points, d, h);
        break;
    case 13:
        drawplain(canvas, l, colour);
        drawtickgroups(canvas, l, colour, 1, n, h / (n + 1.0), d, i, h);
        break;
    case 14:
        drawplain(canvas, l, colour);
        drawalternateticks(canvas, l, colour, d, i, h);
        break;
    case 15:
        if (t.points == 1)
            drawplain(canvas, l, colour);
        drawdoubleline(canvas, l, colour, h / 2);
        break;
    case 16:
        drawhollowdashes(canvas, l, colour, i, h, d);
        break;
    case 18:
        drawladder(canvas, l, colour, i, h);
        break;
    case 19:
        drawplain(canvas, l, colour);
        // The dots take the next colour number, so they stand out from the line beneath them.
        drawdotpairs(canvas, l, colour + 1, d, h);
        break;
    case 20:
        if (h > 0)
            drawdashed(canvas, l, colour, i, h);
        drawcirclegroups(canvas, l, colour, n, h / (n + 1.0) - i / 2, d, h / (n + 1.0), i + (h + i) * tr);
        break;
    case 21:
        drawplain(canvas, l, colour);
        drawchevrons(canvas, l, colour, t.points, d, i, f, h);
        break;
    case 22:
        if (tr == 1)
            drawplain(canvas, l, colour);
        else if (tr == 2)
            drawdoubleline(canvas, l, colour, d);
        drawhalfcircles(abort, canvas, l, colour, n, d, i, h);
        break;
    case 23:
        drawplain(canvas, l, colour);
        drawboxchain(canvas, l, colour, d, i, h);
        break;
    case 26:
        if (t.points == 1)
            drawplain(canvas, l, colour);
        drawhmarks(canvas, l, colour, d, i, h);
        break;
    default:
        drawplain(canvas, l, colour);
        break;
    }
    // Comes after the switch so that the label lies over the line, and it runs for every kind,
    // even when the draw function found the line outside the window.
    if (linelabelpainter())
        linelabelpainter()(canvas, l);
}
