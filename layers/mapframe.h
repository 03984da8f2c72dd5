// The print frame of a map window: the box of the map that is printed, its
// scale and paper, a border of one of four kinds with the sheet number in its
// corners, 18 labels around it and a scale bar. It is drawn on a world canvas,
// kept in "ramka.ini" beside the window's first map file, and turned into
// ordinary lines and texts of a map file on request.
#pragma once

#include "foundation/cp1251.h"
#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "foundation/gobject.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class tafile;
class trealcanvas;
class tundogroup;

namespace ini
{
class IniFile;
}

// The drawable base of the frame objects: drawing goes to the canvas, or, when
// generating, into the target map file as lines and texts.
class tframebase : public tgobject
{
  public:
    tframebase();

    // The map file generated into.
    tafile *target = nullptr;

  protected:
    // A two-point line of the type: on the canvas in colour 0, or a line of
    // the target.
    void drawframeline(trealcanvas &canvas, bool generating, uint8_t linetype, float x1, float y1, float x2,
                       float y2);
    // The closed rectangle as one line of the type when generating.
    void drawframerect(trealcanvas &canvas, bool generating, uint8_t linetype, const tfloatrect &r);
    // A text of the type at the point (placement 0 left, 1 middle, 2 right
    // end on the baseline); drawn and discarded, or filed in
    // the target. An empty text is neither drawn nor filed.
    void drawframetext(const bool &abort, trealcanvas &canvas, bool generating, tcolor colour,
                       uint8_t texttype, uint8_t placement, std::string_view text, float x, float y);

    // What a generation added, as one undo step of the target; null outside one.
    tundogroup *generated_ = nullptr;
};

// Frame types by index.
inline constexpr std::array<std::string_view, 4> frametypes = {"няма"_w, "Само"_w, "R1", "R2"};
inline constexpr int framelabelcount = 18;
// Labels hold at most this many characters.
inline constexpr std::size_t framelabellength = 60;

// Where a label goes: x = west + fx * box width + shift, y = south + fy * box
// height + direction * border distance + offset (mm) * scale / 1000.
struct tframelabelplace {
    uint8_t placement;
    uint8_t texttype;
    float fx, fy;
    int8_t direction;
    float offset; // default, mm of paper
};
extern const std::array<tframelabelplace, framelabelcount> framelabellayout;

class tmapframe : public tframebase
{
  public:
    // Init: the defaults at the current map scale.
    tmapframe();

    void Init();
    // Every field of the other but the 1970 zone.
    void InitCopy(const tmapframe &other);

    void Draw(const bool &abort, trealcanvas &canvas) override { DrawColour(abort, canvas, 255); }
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override
    {
        drawframe(abort, canvas, false, colour);
    }
    void CalcBounds() override { calcbounds(); }
    std::string GetName() const override { return std::string("рамка"_w); }

    void drawframe(const bool &abort, trealcanvas &canvas, bool generating, tcolor colour);
    // The frame's lines and texts become elements of the map file, as one undo
    // step; the map is marked changed when anything was added.
    void generate(tafile &map);
    void calcbounds();

    // Section "ramka" of the file; false with the reason when it cannot be written.
    bool saveini(const std::filesystem::path &file, std::string &error) const;
    void loadini(const std::filesystem::path &file);
    void SaveFrameSettings(ini::IniFile &file) const;
    void LoadFrameSettings(const ini::IniFile &file);

    // The box as west, south, east, north (Left, Top, Right, Bottom); the paper
    // takes its size from it at the frame's scale.
    tfloatrect boxrect() const;
    void setboxrect(const tfloatrect &box);
    // A box lying wholly outside the map's extent (the defaults know nothing
    // of the map) becomes the extent, so that the first print shows the map.
    void fitbox(const tfloatrect &extent);
    // Label 3 by default names the enterprise and its section between empty
    // quotes: while it holds that default, the names are put in (the section
    // left out when there is none).
    void nametitle(std::string_view enterprise, std::string_view section);
    // Map units per millimetre of paper.
    double unit() const { return scale / 1000; }
    // Of the frame type.
    double borderdistance() const;

    float west = 0, south = 0, east = 0, north = 0;
    uint8_t type = 0;
    float paperwidth = 0, paperheight = 0; // cm
    float shift = 0;                       // of the bottom-centre labels
    int32_t sheetnumber = 0;
    int32_t scalebarlength = 0; // cm
    float marginx = 0, marginy = 0;
    uint8_t orientation = 0, centre = 0, rotation = 0;
    // In the code page of the map's texts and of the stroke fonts.
    std::array<std::string, framelabelcount> labels;
    std::array<float, framelabelcount> offsets{}; // mm of paper
    double scale = 0;
    // The 1970 zone of the print dialog; not kept in the file.
    int32_t zone = 0;

  private:
    void drawscalebar(const bool &abort, trealcanvas &canvas, bool generating, tcolor colour, double d);
    void drawsheetnumber(const bool &abort, trealcanvas &canvas, bool generating, tcolor colour, float x,
                         float y, double d);
};

inline constexpr std::string_view framesection = "ramka";
inline constexpr std::string_view frameinifile = "ramka.ini";
