// Base of every element drawn on a map, the table of map scales, the visible
// ranges by scale and the engine variables the painting code reads.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "foundation/objects.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class trealcanvas;

// Scale denominators. Entry 0 lies below every real scale; 1..20 are offered
// in the scale lists.
inline constexpr std::array<float, 21> scaletable = {
    1,     100,   250,    500,    1000,   2000,   3000,    4000,    5000,    10000,    25000,
    50000, 75000, 100000, 150000, 250000, 500000, 1000000, 1500000, 2000000, 10000000,
};
inline constexpr uint8_t maxscaleindex = 20;

// Visible between two positions of scaletable, both included. Stored as one
// 16-bit value, the low index in the low byte.
struct tscalerange {
    uint8_t low = 0;
    uint8_t high = maxscaleindex;

    bool operator==(const tscalerange &) const = default;
};
inline constexpr tscalerange defaultrange{0, maxscaleindex};

// The first index whose denominator is not smaller; 20 above 1:2000000.
uint8_t scaleindex(float denominator);
bool inscalerange(const tscalerange &range, uint8_t index);
void setscalerange(tscalerange &range, float smallest, float largest);

// Groups of map contents with a visible range each, in the order of visranges.
inline constexpr int visrangecount = 10;
enum tvisgroup : uint8_t {
    vgSubcompartmentAreas,
    vgSubcompartmentNumbers,
    vgCompartmentAreas,
    vgCompartmentNumbers,
    vgNonBoundaries,
    vgSubcompartmentBounds,
    vgCompartmentBounds,
    vgForestFundBounds,
    vgRiversAndRoads,
    vgSigns,
};
// Labels of the visibility dialog, Windows-1251.
extern const std::array<std::string_view, visrangecount> visrangelabels;
// The largest scale denominator at which each group shows by default.
inline constexpr std::array<float, visrangecount> visrangedefaults = {
    10000, 25000, 25000, 500000, 10000, 25000, 50000, 100000, 50000, 25000,
};

inline constexpr int linestylecount = 27;

// The engine variables: one program-wide instance (enginevars()), which a test
// brings back to its start values with reset().
struct tenginevars {
    // Scale-dependent display: hide what the visible ranges exclude.
    bool masscr = false;
    // The current map scale denominator.
    float mapscale = 10000;
    // Set at the start of every paint; the index the visible ranges are tested against.
    uint8_t curscaleindex = 0;
    std::array<tscalerange, visrangecount> visranges{};
    // Folder of the program's own files, ending in a separator once set.
    std::string workfolder;
    // Names of line styles 0..26 as the options dialog lists them; 0 is empty.
    std::array<std::string, linestylecount> linestylenames;

    tenginevars() { reset(); }
    void reset();
};
tenginevars &enginevars();

// Every visible range of enginevars() back to its default.
void defaultvisibility();

// Section and keys of the settings file that keep engine variables.
inline constexpr std::string_view enginesection = "SYSTEM";
inline constexpr std::string_view masscrkey = "masscr";
extern const std::string_view mapscalekey; // "Мащаб"

// Reads and writes the kept variables through any settings file with the
// ini interface (readbool/readfloat/writebool/writefloat by section and key).
// A missing key keeps the current value; a scale that is not a positive
// number is refused, as it would leave painting with no map units per millimetre.
template <class tsettings> void loadenginesettings(const tsettings &settings)
{
    tenginevars &v = enginevars();
    v.masscr = settings.readbool(enginesection, masscrkey, v.masscr);
    const double scale = settings.readfloat(enginesection, mapscalekey, v.mapscale);
    if (scale > 0 && scale <= 1e30)
        v.mapscale = static_cast<float>(scale);
}
template <class tsettings> void saveenginesettings(tsettings &settings)
{
    const tenginevars &v = enginevars();
    settings.writebool(enginesection, masscrkey, v.masscr);
    settings.writefloat(enginesection, mapscalekey, v.mapscale);
}

// Base of everything that can be drawn on a map: bounds, selection and the
// visible range, with the operations painting, hit tests and edits call.
class tgobject : public tbaseobj
{
  public:
    static constexpr int storedsize = 18;
    static constexpr uint8_t initialattr = 32;

    tgobject();
    // Reads the stored form and nothing else: the other fields stay at zero.
    // A short stream leaves bounds and range as they were and the stream failed.
    explicit tgobject(std::istream &stream);

    virtual void Draw(const bool &abort, trealcanvas &canvas);
    virtual void DrawSelected(const bool &abort, trealcanvas &canvas);
    virtual void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour);
    virtual void MoveTo(float x, float y);
    virtual void SetAngle(float angle);
    // The outputs stay as they were when the element has no reference point.
    virtual void GetPos(float &x, float &y) const;
    virtual void GetAngle(float &angle) const;
    virtual void CalcBounds();
    virtual bool candelete() const { return true; }
    virtual bool canrotate() const { return true; }
    virtual bool canmove() const { return true; }
    virtual std::string GetName() const;
    virtual void Store(std::ostream &stream) const;
    // Selection and range only: bounds and attributes are not compared.
    virtual bool Equal(const tgobject &other) const;
    virtual void Assign(const tgobject &other);

    void Select() { selected = 1; }

    // Shared with the element types, which keep these up to date.
    uint8_t selected = 0;
    tfloatrect bounds;
    tscalerange range{0, 0};

  protected:
    // Carried for the element types; this base only initialises them.
    uint8_t attr = 0;
    uint16_t attrword1 = 0;
    uint8_t attrbyte1 = 0;
    uint16_t attrword2 = 0;
    uint8_t attrbyte2 = 0;
    int32_t attrlong = 0;
};
