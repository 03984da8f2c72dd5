// Map objects beside the lines and contours: the markers of check findings and
// of single segments, the cadastral contour layers with their net areas and
// subtraction references, and the shared part of a cadastral map file.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "foundation/gobject.h"
#include "foundation/objects.h"
#include "mapdoc/services/cadsvc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class tcontour;
class tline;
class tpointstore;
class trealcanvas;
struct tfillstyle;

// One segment shown on the map, such as either of the two crossing segments
// of a self-crossing contour. It is drawn only selected or in a colour.
class tsegmark : public tgobject
{
  public:
    tsegmark(float x1, float y1, float x2, float y2);

    // Never drawn on its own.
    void Draw(const bool &abort, trealcanvas &canvas) override;
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    void CalcBounds() override;

    float x1() const { return x1_; }
    float y1() const { return y1_; }
    float x2() const { return x2_; }
    float y2() const { return y2_; }

  private:
    float x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

// Check codes that draw the overlap of their two contours.
inline constexpr int32_t overlapsubcompartments = 111;
inline constexpr int32_t overlaphunting = 121;

// A check finding on the map: a circle at its point, or for an overlap finding
// the region where its two contours overlap.
class terrmarker : public tgobject
{
  public:
    terrmarker(int32_t code, float x, float y);

    // In the colour of the code.
    void Draw(const bool &abort, trealcanvas &canvas) override;
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    // The bounds are set when the marker is drawn.
    void CalcBounds() override;

    int32_t code() const { return code_; }
    float x() const { return x_; }
    float y() const { return y_; }
    // The two contours of an overlap finding; null for other findings. Not owned.
    tcontour *firstcontour() const { return first_; }
    tcontour *secondcontour() const { return second_; }
    void setcontours(tcontour *first, tcontour *second);

  private:
    int32_t code_ = 0;
    float x_ = 0, y_ = 0;
    tcontour *first_ = nullptr;
    tcontour *second_ = nullptr;
};

// The colour a marker of the code is drawn in.
tcolor errmarkercolour(int32_t code);

// The error markers of a map; owns them.
class terrmarkerlist : public tcollection
{
  public:
    terrmarkerlist() : tcollection(64, 16) {}

    // Every marker in list order, until the paint is aborted.
    void draw(const bool &abort, trealcanvas &canvas);
    // Drops the links to a contour that leaves the map, so that no marker
    // keeps a pointer to it.
    void forget(const tcontour *contour);
};

// Fills the region where the two contours overlap in the style.
void drawoverlap(const bool &abort, trealcanvas &canvas, tcontour &first, const tfillstyle &style,
                 tcontour &second);

// Says that the area of one cadastral contour is to be subtracted from that
// of another.
class tcutref : public tbaseobj
{
  public:
    static constexpr std::size_t idcapacity = 10;

    // Identifiers longer than 10 characters are cut.
    tcutref(std::string_view subtracted, std::string_view target);

    // The contour whose area is subtracted.
    const std::string &subtracted() const { return subtracted_; }
    // The contour from whose area it is subtracted.
    const std::string &target() const { return target_; }
    tcontour *resolved() const { return resolved_; }
    void setresolved(tcontour *contour) { resolved_ = contour; }

  private:
    std::string subtracted_;
    std::string target_;
    tcontour *resolved_ = nullptr;
};

// A contour's subtraction references, ordered by target identifier; owns them.
class tcutlist : public tsortedcollection
{
  public:
    tcutlist() : tsortedcollection(2, 2) {}

    int32_t compare(const void *key1, const void *key2) const override;
};

// A layer's contours ordered by identifier (byte-wise, a proper prefix
// first), then unit, then level; equal keys allowed. Owns the contours.
class tcadcontourlist : public tsortedcollection
{
  public:
    tcadcontourlist() : tsortedcollection(256, 256) { duplicates = true; }
    ~tcadcontourlist() override;

    // The contour goes with its subtraction references.
    void disposeitem(tbaseobj *item) override;
    int32_t compare(const void *key1, const void *key2) const override;
};

// The property, building, unit and region contours of one layer of a land
// district. The layer kinds bound to land districts derive from it.
class tcadlayer : public tbaseobj
{
  public:
    static constexpr std::size_t namecapacity = 10;

    // The name is cut to 10 characters; the table is not owned and may be null.
    tcadlayer(std::string_view name, timotdbfile *propertytable, int32_t value);
    ~tcadlayer() override;

    // Net areas: each contour's area less the areas subtracted from it; with
    // write set, the areas then go to the property table.
    void calcareas(bool write);
    // The sum of the net areas of each identifier into the property table.
    virtual void writeareas();
    virtual void none() {}
    // Draws a contour's label; the layer kinds draw it their way.
    virtual void drawlabel(trealcanvas &canvas, tcontour &contour, int32_t argument);
    void drawlabel0(trealcanvas &canvas, tcontour &contour) { drawlabel(canvas, contour, 0); }

    // The identifier is trimmed and right-aligned in 10 characters; the
    // contour of the unit at level 127 is preferred, else the lowest level.
    bool find(std::string_view identifier, tcontour *&contour, uint16_t unit) const;
    // The first contour of the list, or null.
    tcontour *first() const;
    // False without a property table or when the register lacks the identifier.
    bool readimot(std::string_view identifier, timotrec &record, int16_t value) const;

    const std::string &name() const { return name_; }
    // A land district names and binds its layers again when it reopens its tables.
    void setname(std::string_view name) { name_ = std::string(name.substr(0, namecapacity)); }
    void setpropertytable(timotdbfile *table, int32_t value)
    {
        propertytable_ = table;
        value_ = value;
    }
    tcadcontourlist &contours() { return *contours_; }
    const tcadcontourlist &contours() const { return *contours_; }
    timotdbfile *propertytable() const { return propertytable_; }
    int32_t value() const { return value_; }
    int32_t field1() const { return field1_; }
    int32_t field2() const { return field2_; }

  private:
    int32_t field1_ = 0;
    int32_t field2_ = 0;
    std::string name_;
    std::unique_ptr<tcadcontourlist> contours_;
    timotdbfile *propertytable_ = nullptr;
    int32_t value_ = 0;
};

// The part every cadastral map file shares: its name, extents and the point
// store its lines keep their points in.
class tafilecbase : public tafilec
{
  public:
    explicit tafilecbase(std::string_view name);
    ~tafilecbase() override;

    const std::string &name() const override { return name_; }
    // A new empty line of type 0 on the file's point store; the caller files it.
    tline *newline();
    virtual void resetmark() { mark_ = 0; }

    const tfloatrect &extents() const { return extents_; }
    void setextents(const tfloatrect &extents) { extents_ = extents; }
    tpointstore &pointstore() { return *pointstore_; }
    int32_t mark() const { return mark_; }
    void setmark(int32_t mark) { mark_ = mark; }
    uint8_t flag() const { return flag_; }

  protected:
    void setname(std::string_view name) { name_ = name; }

  private:
    tfloatrect extents_{0, 0, 0, 0};
    std::string name_;
    int32_t mark_ = 0;
    uint8_t flag_ = 1;
    std::unique_ptr<tpointstore> pointstore_;
};
