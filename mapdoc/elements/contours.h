// Contours: areas of the map bounded by rings of references to lines, so that
// neighbouring areas share one boundary. A contour owns no points; its area,
// bounds and inner point come from walking its ring.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "foundation/gobject.h"
#include "mapdoc/elements/lines.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class tafile;
class tcadlayer;
class tcollection;
class tcutlist;
class totdel;
class tpointbuf;
class tpointsgrid;
class trealcanvas;
struct tfillstyle;
struct tringcrossing;
class toverlaprings;

// One step of a ring: a line and the direction the ring runs through it.
struct tlinelink {
    tline *line = nullptr;
    // 1: from the line's first point to its last; 0: the other way.
    uint8_t forward = 1;
};

// The compartment and sub-compartment of the contour a cut-out lies in. Counted
// with the line labels (linecounters().labels).
struct tparentref {
    tparentref();
    ~tparentref();
    tparentref(const tparentref &other);
    tparentref &operator=(const tparentref &) = default;

    std::string compartment;    // at most 10 characters
    std::string subcompartment; // at most 10 characters
};

// Live contours (the constructor counts up, tafile::removecontour down) and
// live ring links. The map document resets both on creation and release.
struct tcontourcounters {
    int32_t contours = 0;
    int32_t links = 0;

    void reset() { *this = tcontourcounters{}; }
};
tcontourcounters &contourcounters();

// Kinds of contour (tcontour::contourkind).
enum : int32_t {
    ckforest = 0,
    ckcadastre = 1,
    ckregulation = 2,
    ckpropertynoregister = 5,
    ckforestregister = 6,
};

class tcontour : public tgobject, public tlinecontour
{
  public:
    static constexpr int namecapacity = 10;

    tcontour();
    ~tcontour() override;

    // tgobject
    void Draw(const bool &abort, trealcanvas &canvas) override;
    void DrawSelected(const bool &abort, trealcanvas &canvas) override; // contourpaint.cpp
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    void MoveTo(float x, float y) override;
    void GetPos(float &x, float &y) const override;
    void CalcBounds() override { calcbounds(); }
    bool canrotate() const override { return false; }
    std::string GetName() const override; // contourpaint.cpp (DescribeContour)

    // tlinecontour
    bool isstrip() const override { return strip != 0; }
    int32_t kind() const override { return contourkind; }
    // The box kept by calcbounds.
    const tfloatrect &contourbounds() const override { return bounds; }
    int32_t pointincontour(float x, float y) const override;
    int32_t ringcount() const override { return static_cast<int32_t>(ring_.size()); }
    tline *ringline(int32_t i) const override { return ring_[i].line; }
    bool ringreversed(int32_t i) const override { return ring_[i].forward == 0; }
    void setringreversed(int32_t i, bool reversed) override { ring_[i].forward = reversed ? 0 : 1; }
    void insertring(int32_t i, tline *line, bool reversed) override;
    void removering(int32_t i) override;

    // The ring.
    const std::vector<tlinelink> &ring() const { return ring_; }
    // The line may be null: the reader keeps a link for a line number the file lacks.
    void appendlink(tline *line, bool forward);
    void clearring();

    // Bounds and inner point (contourboundsinner); clears boundsdirty.
    void calcbounds();
    // True when the ring closes within the closing tolerance; sets area,
    // net area and orientation.
    bool calcarea();
    // Where the ring first fails to join: true and the point when it does not
    // close, false and the outputs untouched when it closes.
    bool findgap(float &x, float &y);
    // x and y enter holding the label point.
    void innerpoint(float &x, float &y) const;
    void centroid(float &x, float &y) const;
    // same becomes 1 for duplicate contours (equal boxes, the same lines).
    // rings: the contours' rings read once for a run of tests in which nothing
    // moves; without it each test reads them itself.
    bool overlaps(const tcontour &other, bool bothways, uint8_t &same, toverlaprings *rings = nullptr) const;
    bool touches(const tcontour &other) const;
    bool selfcrossing(tringcrossing &crossing);
    // The ring's polygon first, then those of the cut-outs that can be built.
    bool makepolygons(std::unique_ptr<tcollection> &polygons);
    void selectcontents(bool withcontents);
    // Writes the net area to the project's sub-compartment table.
    virtual void storearea();

    // The hunting queries of tlinecontour come from thuntcontour.

    // Painting, descriptions and point lists (contourpaint.cpp).
    virtual void drawlabel(trealcanvas &canvas, int32_t argument);
    virtual void drawlabelclipped(trealcanvas &canvas, const tfloatrect &window);
    void fill(const bool &abort, trealcanvas &canvas, const tfillstyle &style);
    void fillcolour(const bool &abort, trealcanvas &canvas, tcolor colour);
    void drawboundary(const bool &abort, trealcanvas &canvas, tcolor colour);
    void pointsgrid(tpointsgrid &grid, int32_t csystem, bool geographic, bool allpoints, double origin1,
                    double origin2);
    void loadattrs();
    int32_t indexinlayer();
    tcontour *nextinlayer();

    // The map file whose lists hold the contour (through its compartment or
    // layer), or null.
    tafile *mapfile() const;

    float labelx = 0, labely = 0;
    std::string compartment; // at most 10 characters
    std::string name;        // at most 10 characters
    uint8_t strip = 0;
    float area = 0;
    float netarea = 0;
    int32_t sparelong1 = 0;
    // 1 when the ring runs counter-clockwise (y up).
    uint8_t orientation = 0;
    // The next contour of the compartment's chain; the chain owns it.
    tcontour *next = nullptr;
    std::unique_ptr<tparentref> parent;
    tcutlist *cutlist = nullptr;
    uint8_t arealabel = 1;
    uint8_t ownership = 0, territory = 0, use = 0;
    uint8_t closed = 0;
    uint16_t unit = 0;
    // The compartment or hunting region that lists the contour.
    totdel *owner = nullptr;
    float innerx = 0, innery = 0;
    uint8_t boundsdirty = 1;
    int32_t sparelong2 = 0, sparelong3 = 0;
    char classchar = 0;
    int32_t contourkind = ckforest;
    // Kept for the cadastral files.
    float cadx1 = 0, cady1 = 0, cadx2 = 0, cady2 = 0;
    int32_t cadlong = 0;
    tcadlayer *layer = nullptr;
    uint16_t cadword = 0;
    uint8_t contourlevel = 127;
    int64_t exchangenumber = 0;
    // The contours cut out of this one; not owned.
    std::vector<tcontour *> cutouts;
    uint8_t attrspending = 1;
    int32_t cachedindex = -1;

  private:
    // One walk of the ring for calcarea and findgap.
    bool walkarea(float &gapx, float &gapy, bool &gapfound);

    std::vector<tlinelink> ring_;
};

// Hunting regions, hunting areas and hunting contours.
// Each contour's ring read on its first overlap test and kept for the next
// ones; valid while no line or point of the contours moves.
class toverlaprings
{
  public:
    toverlaprings();
    ~toverlaprings();
    toverlaprings(const toverlaprings &) = delete;
    toverlaprings &operator=(const toverlaprings &) = delete;

  private:
    friend class tcontour;
    struct tstore;
    std::unique_ptr<tstore> store_;
};

class thuntcontour : public tcontour
{
  public:
    bool isregion() const override { return areanumber == 0 && contournumber == 0; }
    bool isarea() const override { return areanumber > 0 && contournumber == 0; }
    bool iscontour() const override { return contournumber > 0; }
    std::string GetName() const override; // contourpaint.cpp
    std::string idtext() const;           // contourpaint.cpp

    std::string prefix;
    int32_t region = 0;
    int32_t subnumber = 0;
    int32_t areanumber = 0;
    int32_t contournumber = 0;
};

// Cadastral contours write their area to the register instead of the project.
class tcadcontour : public tcontour
{
  public:
    void storearea() override;

    // The second key of the contour in its layer and table.
    uint16_t subnumber = 0;
};

// The label painters of the map painting, which registers them; until then
// contours and compartments draw no labels.
struct tlabelpainters {
    std::function<void(tcontour &, trealcanvas &, tcolor)> contour;
    std::function<void(totdel &, trealcanvas &, tcolor)> otdel;
};
tlabelpainters &labelpainters();

// Contour geometry. 0 inside, 1 outside, 2 on the boundary.
int32_t pointincontour(const tcontour *contour, float x, float y);
// 1 inside, 0 on the boundary, -1 outside.
int32_t contourside(const tcontour *contour, float x, float y);
bool pointinoroncontour(const tcontour *contour, float x, float y);
// The union of the bounds of the ring's lines; sets the contour's inner point.
void contourboundsinner(tcontour &contour, tfloatrect &rect);
// The ring as one closed polygon; with indexes the third value of each point
// is its point-store index.
bool contourpolygon(const tcontour &contour, std::unique_ptr<tpointbuf> &buffer, bool withindexes);
// 1e30 when the point lies outside the contour's bounds widened by the tolerance.
double pointcontourdistance(const tcontour &contour, float x, float y, float tolerance);
double contourdistance(const tcontour &a, const tcontour &b, float limit);
