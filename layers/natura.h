// The Natura 2000 layer: the protected sites of the map's area, fetched from
// the protected-site map service (two site layers, answers in JSON), drawn
// over the map and handed to the project check for their overlaps.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "foundation/objects.h"
#include "platform/net/net.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

class TJSONbase;
class tafile;
class tcontour;
class trealcanvas;
struct tfillstyle;

// What the layer needs of the program: the request's limits (a request
// blocks the GUI thread, so they stay short).
struct tnaturacontext {
    net::Options request = defaultrequest();
    // The check has said that no service address is set; once a run is enough.
    bool addresstold = false;

    void reset() { *this = tnaturacontext{}; }
    static net::Options defaultrequest();
};
// The one program-wide instance; a test resets it.
tnaturacontext &naturacontext();

// Display constants.
inline constexpr float naturapenwidth = 0.5f; // mm at map scale
inline constexpr tcolor naturacolour1 = rgbcolor(0, 0, 255);
inline constexpr tcolor naturacolour2 = rgbcolor(0, 128, 0);
inline constexpr uint8_t naturatexttype = 50;

// One protected site (or, for the online cadastre, one parcel or building).
// Points are relative to the owner's origin, in its coordinate system, all
// rings one after the other.
class tnaturazone : public tbaseobj
{
  public:
    tnaturazone(tafile *owner, int32_t kind);
    ~tnaturazone() override;

    // Outline and labels 0.2 mm wide, green.
    virtual void draw(const bool &abort, trealcanvas &canvas);
    virtual void drawlabels(const bool &abort, trealcanvas &canvas);
    // Pen width in mm at map scale; the colour by the zone's kind.
    virtual void draw(const bool &abort, trealcanvas &canvas, float penwidth, tcolor colour1, tcolor colour2);
    virtual void drawlabels(const bool &abort, trealcanvas &canvas, float penwidth, tcolor colour1,
                            tcolor colour2);

    // 1 inside, 0 on the boundary, -1 outside. Every ring is closed on itself
    // and crossings are counted over all of them, so a second part adds its
    // inside and a hole takes its own out.
    int32_t pointin(float x, float y) const;
    // Nothing when there are no points.
    void calcbounds();
    // The centre of all points taken as one closed sequence, raised by 1.2
    // heights of text style 50. Needs at least one point.
    void calclabel();
    // True when the contour's overlap with the zone is above 0; area in m²,
    // counting only pieces larger than minimum. The zone's rings are filled
    // even-odd, each ring on its own: separate parts add, holes subtract.
    bool overlaparea(tcontour &contour, double minimum, double &area);
    // Fills every ring after lightening the style's colour by its percent.
    void fill(const bool &abort, trealcanvas &canvas, const tfillstyle &style);
    // One closed point buffer per ring (trailing repeats of the first point
    // dropped), built on first need and kept.
    tcollection &polygons();

    // The index of the ring's first point and its number of points.
    int32_t ringstart(int32_t ring) const { return ringstarts[size_t(ring)]; }
    int32_t ringlength(int32_t ring) const;
    int32_t ringcount() const { return int32_t(ringstarts.size()); }

    // 1: service layer 3 (for the cadastre: parcel); 2: layer 4 (building).
    int32_t kind = 0;
    float labelx = 0, labely = 0;
    std::vector<int32_t> ringstarts;
    std::vector<tfloatpoint> points;
    tafile *owner = nullptr;
    tfloatrect bounds;
    std::string sitecode;
    // The JSON texts of SiteNameBG and SiteType, enclosing quotes included.
    std::string sitename;
    std::string sitetype;

  private:
    std::unique_ptr<tcollection> polygons_;
};

// The zones ordered by site code; a code already present is not added.
class tnaturazonelist : public tsortedcollection
{
  public:
    tnaturazonelist() : tsortedcollection(2, 2) {}
    ~tnaturazonelist() override { disposeall(); }

    int32_t compare(const void *key1, const void *key2) const override;
    const void *itemkey(tbaseobj *item) const override;

    tnaturazone *zone(int32_t index) const { return at<tnaturazone>(index); }
    // The zone whose label point is nearest to (x, y) and closer than
    // maxdistance; false when there is none.
    bool nearest(float x, float y, float maxdistance, tnaturazone *&zone, float &distance) const;

    // The box the list was filled for.
    tfloatrect box;
};

class tnaturalayer : public tbaseobj
{
  public:
    explicit tnaturalayer(tafile *owner);
    ~tnaturalayer() override;

    // Replaces the zones by those of service layer 3 (kind 1) and then layer
    // 4 (kind 2) meeting the box. A failed request is shown in a plain message
    // box and the other layer is still asked; an answer that is not JSON ends
    // the fetch. Never raises.
    void fetch(const bool &abort, const tfloatrect &box);
    // The same without messages: true when both layers answered with a list
    // of features; otherwise the first reason in error.
    bool fetchall(const bool &abort, const tfloatrect &box, std::string &error);
    // Nothing while natura2000draw is off. Fetches the canvas's window,
    // outlines it, then draws, fills and draws the zones again. A paint
    // started while another is under way (a message box of the first lets
    // the window repaint) does nothing, so it sends no requests.
    virtual void paint(const bool &abort, trealcanvas &canvas);

    tnaturazonelist &zones() { return zones_; }
    const tnaturazonelist &zones() const { return zones_; }
    tafile *owner() const { return owner_; }

  private:
    // quiet: failures go into error instead of a message box.
    bool fetchlayers(const bool &abort, const tfloatrect &box, bool quiet, std::string &error);

    tnaturazonelist zones_;
    tafile *owner_ = nullptr;
};

// The query address of a service layer for the box (relative to the map's
// origin); false with the reason when the corners cannot be converted.
bool naturaqueryaddress(const tafile &map, const tfloatrect &box, int32_t layer, std::string &address,
                        std::string &error);
// Builds the query and fetches the answer into a new stream; on failure the
// stream is null and error holds the reason.
bool QueryNaturaSites(const tafile &map, const tfloatrect &box, int32_t layer,
                      std::unique_ptr<std::stringstream> &result, std::string &error);
// One GET: with mode 1 the body goes into the stream, otherwise into text.
// On failure text holds the client's error text.
bool HttpGetStream(const std::string &address, std::stringstream *stream, std::string &text, int32_t mode);
// Builds one zone from one feature and inserts it into the list. A feature
// whose geometry cannot be read, whose rings hold no point, or one of whose
// points cannot be converted is left out. Never raises.
void ReadNaturaFeature(tafile *owner, tnaturazonelist &list, TJSONbase *feature, int32_t kind);

// Puts the layer's painter into the map painting (mapdoc/paint/paint.h).
void registernaturapainter();
// Makes the layer the project check's Natura 2000 service.
void registernaturaservice();
