// Lines: ordered runs of points in a map file's point store, drawn in the
// style of their line type. Contours hold no points of their own; they are
// rings of references to lines, so a boundary between two areas is stored once.
#pragma once

#include "foundation/gobject.h"
#include "foundation/pointstore.h"

#include <cstdint>
#include <forward_list>
#include <functional>
#include <memory>
#include <string>

class tline;
class tpointbuf;
class trealcanvas;

// What a line needs of a contour whose ring uses it. The contour type of the
// map document implements it; a ring is a sequence of line references, each
// with a direction flag.
class tlinecontour
{
  public:
    virtual ~tlinecontour() = default;

    // A strip contour has no ring area of its own (its area is length x width).
    virtual bool isstrip() const = 0;
    // 0 sub-compartment, 1 cadastral object.
    virtual int32_t kind() const = 0;
    // The hunting contour's queries; other contours answer no.
    virtual bool isregion() const { return false; }
    virtual bool isarea() const { return false; }
    virtual bool iscontour() const { return false; }
    virtual const tfloatrect &contourbounds() const = 0;
    // 0 inside, 1 outside, 2 on the boundary.
    virtual int32_t pointincontour(float x, float y) const = 0;

    virtual int32_t ringcount() const = 0;
    virtual tline *ringline(int32_t i) const = 0;
    virtual bool ringreversed(int32_t i) const = 0;
    virtual void setringreversed(int32_t i, bool reversed) = 0;
    virtual void insertring(int32_t i, tline *line, bool reversed) = 0;
    virtual void removering(int32_t i) = 0;

    // True when the ring has a reference to the line.
    bool useslines(const tline *line) const;
};

// The two names a line shows at its label point.
struct tlinelabel {
    tlinelabel();
    ~tlinelabel();
    tlinelabel(const tlinelabel &other);
    tlinelabel &operator=(const tlinelabel &) = default;

    std::string compartment;    // at most 10 characters
    std::string subcompartment; // at most 10 characters
    float x = -1.0f;            // 0: the painting puts it at the line's middle
    float y = 0;
    uint8_t shown = 0;
};

std::unique_ptr<tlinelabel> newlinelabel();
void disposelabel(std::unique_ptr<tlinelabel> &label);

// Live lines and live label records (the parent references of the compartment
// lists count with the labels). The map document sets both to 0 on creation
// and release.
struct tlinecounters {
    int32_t lines = 0;
    int32_t labels = 0;

    void reset() { *this = tlinecounters{}; }
};
tlinecounters &linecounters();

// Result of a nearest-point query.
struct tnearest {
    double distance = 1e30;
    float x = 0, y = 0;
    // Index of the point at which the nearest segment starts.
    int32_t segment = -1;
};

struct tlinesegentry;

// The segments of lines, each line's read from the point store once and kept
// for the crossing tests that follow; valid while no line or point moves.
class tlinesegments
{
  public:
    tlinesegments();
    ~tlinesegments();
    tlinesegments(const tlinesegments &) = delete;
    tlinesegments &operator=(const tlinesegments &) = delete;

  private:
    friend class tline;
    struct tstore;
    std::unique_ptr<tstore> store_;
};

class tline : public tgobject
{
  public:
    static constexpr uint16_t newlevelmask = 0x7FFF;
    static constexpr double nothing = 1e30;

    // A line of the given type on the store, with no points yet (first 0, last 0).
    tline(tpointstore *store, uint8_t linetype);
    ~tline() override;

    void Draw(const bool &abort, trealcanvas &canvas) override;
    void DrawSelected(const bool &abort, trealcanvas &canvas) override;
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    void CalcBounds() override { calcbounds(); }
    bool candelete() const override { return contours_.empty(); }
    bool canrotate() const override { return false; }
    bool canmove() const override { return false; }
    std::string GetName() const override;
    // Copies the drawing and geometry fields; number, contours, label and
    // deleted start afresh. Another element kind copies the base fields only.
    void Assign(const tgobject &source) override;
    bool unused() const { return candelete(); }

    // Geometry.
    void calcbounds();
    int32_t pointcount() const { return lastpoint < firstpoint ? 0 : lastpoint - firstpoint + 1; }
    tfloatpoint pointat(int32_t index) const;
    double length() const;
    tnearest nearestpoint(float x, float y) const;
    tnearest nearestwithin(float x, float y, float tolerance) const;
    tnearest nearestonscreen(const trealcanvas &canvas, float x, float y) const;
    bool isatend(float tolerance, float x, float y) const;
    bool touchesends(const tline &other, float tolerance) const;
    // 1 first-first, 2 first-last, 3 last-first, 4 last-last.
    int32_t nearestends(const tline &other, double &distance) const;
    bool crossing(const tline &other, float &x, float &y, int32_t &segment, int32_t &othersegment) const;
    // From the vertex, the first segment of non-zero length, its ends in line
    // order; index is the point the walk reached (the segment's far end), -1
    // when the line has no such segment.
    void segmentfrom(int32_t vertex, tfloatpoint &a, tfloatpoint &b, int32_t &index) const;
    bool topolygon(std::unique_ptr<tpointbuf> &buffer) const;
    bool endsinrect(const tfloatrect &rect) const;
    bool inwindow(const trealcanvas &canvas) const;

    // Editing: every change appends fresh records and re-points the range.
    void prependpoint(float x, float y);
    void appendpoint(float x, float y);
    // The new part, when there is one, follows this line in the bucket chain
    // and is handed back through created.
    bool split(int32_t segment, float x, float y, tline **created = nullptr);
    void reverse();
    void reverseincontours();
    void snapends(const tline &other, float distance);
    // Makes result when it is null; an existing result is rewritten in place.
    void parallel(tline *&result, float distance) const;
    void joinincontours(const tline &other);

    // Contours of the line.
    void addcontour(tlinecontour *contour) { contours_.push_front(contour); }
    bool usedbycontour(const tlinecontour *contour) const;
    bool samecontours(const tline &other) const;
    bool bordersarea() const;
    bool boundsforest() const;
    bool boundscadastre() const;
    bool anyisregion() const;
    bool anyisarea() const;
    bool anyiscontour() const;
    bool inoroncontour(const tlinecontour &contour) const;
    bool insidecontour(const tlinecontour &contour) const;
    bool outsidecontour(const tlinecontour &contour) const;
    // Another line of the contour's ring crosses this one.
    bool crossesring(const tlinecontour &contour) const;
    // The same, with the segments of the lines taken from the cache.
    bool crossesring(const tlinecontour &contour, tlinesegments &segments) const;
    const std::forward_list<tlinecontour *> &contours() const { return contours_; }
    void clearcontours() { contours_.clear(); }

    float dashphase = 0;
    int8_t side = 1;
    int32_t number = 0;
    uint8_t patterned = 0;
    float width = 0;
    uint8_t storedflag = 1;
    uint16_t levelmask = newlevelmask;
    uint8_t level = 0;
    int32_t firstpoint = 0;
    int32_t lastpoint = 0;
    // Next line of the same type in its bucket; not owned.
    tline *next = nullptr;
    uint8_t linetype = 0;
    std::unique_ptr<tlinelabel> label;
    uint8_t deleted = 0;
    tpointstore *pointstore = nullptr;
    uint8_t sparebyte = 0;
    int32_t sparelong = 0;

  private:
    void drawbody(const bool &abort, trealcanvas &canvas);
    // Copies of the points first..last appended to the store; returns the first new index.
    int32_t copyrange(int32_t first, int32_t last);
    // True when (x, y) is one of the two end points, exactly.
    bool isendpoint(double x, double y) const;
    // crossing, with the segments of both lines from the cache when given.
    bool crossingwith(const tline &other, tlinesegentry *mine, tlinesegentry *theirs, float &x, float &y,
                      int32_t &segment, int32_t &othersegment) const;
    bool anynonstrip(bool (*test)(const tlinecontour &)) const;

    std::forward_list<tlinecontour *> contours_;
};

tline *newline(tpointstore *store);
tline *newtwopointline(tpointstore *store, uint8_t linetype, float x1, float y1, float x2, float y2);
void disposeline(tline *&line);

// The crossing of segments p1p2 and q1q2: parameters within -0.0001..1.0001.
bool segmentcross(double p1x, double p1y, double p2x, double p2y, double q1x, double q1y, double q2x,
                  double q2y, double &x, double &y);

// The line of the chain from head whose tline::nearestonscreen is nearer
// than best, among those take admits (all when it is empty); best and line
// then hold it. Ties keep the line met first.
void nearestonscreen(tline *head, const trealcanvas &canvas, float x, float y, tnearest &best, tline *&line,
                     const std::function<bool(const tline &)> &take = {});

bool pointinwindow(const trealcanvas &canvas, float x, float y);
bool rectinwindow(const trealcanvas &canvas, float left, float bottom, float right, float top);

// Sample rectangle of a line type in owner-drawn lists.
tfloatrect linesamplerect(uint8_t linetype);

// One bucket of lines of one type: a singly linked chain through next, new
// lines at the head (the order decides hit-test ties and writer numbering),
// lines read from a file at the tail. The chain does not own its lines.
struct tlinebucket {
    tline *head = nullptr;
    tline *tail = nullptr;

    void insert(tline *line);
    void append(tline *line);
    // False when the line is not in the chain.
    bool remove(tline *line);
};
