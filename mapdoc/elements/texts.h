// Text elements: a string drawn with a stroke font, placed by an anchor and one
// of nine placements, rotated and spread. The text style comes from the text
// type, or for type 0 from a record of the text's own.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "foundation/gobject.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class trealcanvas;

inline constexpr int placementcount = 9;
// Factors of the string's width and of the style's height added to the anchor.
struct tplacement {
    float width;
    float height;
};
inline constexpr std::array<tplacement, placementcount> placements = {{
    {0, 0},         // left, bottom
    {-0.5f, 0},     // centre, bottom
    {-1, 0},        // right, bottom
    {0, -1},        // left, top
    {-0.5f, -1},    // centre, top
    {-1, -1},       // right, top
    {0, -0.5f},     // left, middle
    {-0.5f, -0.5f}, // centre, middle
    {-1, -0.5f},    // right, middle
}};
inline constexpr uint8_t defaultplacement = 7;

// Where a text's characters go: the character matrix, the advance and the
// four corners of its box.
struct ttextframe {
    tmatrix m;                // translation = origin of the first character
    float cosa = 1, sina = 0; // direction of the advance
    float advance = 0;        // per unit of character width
    std::array<tfloatpoint, 4> corners;

    tfloatrect box() const;
};

class ttext : public tgobject
{
  public:
    // Placement 7, angle 0, spacing 0, empty; the type's style, or for type 0
    // an own style with the defaults; the type's level mask; the current
    // drawing level. A type above 250 raises "collection error".
    explicit ttext(uint8_t type);

    void Draw(const bool &abort, trealcanvas &canvas) override;
    void DrawSelected(const bool &abort, trealcanvas &canvas) override;
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    void MoveTo(float x, float y) override;
    void SetAngle(float angle) override;
    void GetPos(float &x, float &y) const override;
    void GetAngle(float &angle) const override;
    // The box of the four corners; nothing for an empty string.
    void CalcBounds() override;

    void drawbody(const bool &abort, trealcanvas &canvas, tcolor colour);
    // In the type's plotter colour, stopped by the map painting's abort flag.
    void drawplot(trealcanvas &canvas);
    // False for an empty string; else whether the box of the four corners meets r.
    bool hitsrect(const tfloatrect &r) const;
    // The corners as bounds and hit tests use them (the full string width);
    // the painting narrows the string by 0.4 of a character unit.
    ttextframe frame(bool painting = false) const;

    float x() const { return x_; }
    float y() const { return y_; }
    float angle() const { return angle_; }
    uint8_t placement() const { return placement_; }
    // 0..8; anything else gives 0.
    void setplacement(uint8_t placement) { placement_ = placement < placementcount ? placement : 0; }
    float spacing() const { return spacing_; }
    void setspacing(float spacing) { spacing_ = spacing; }
    uint16_t levelmask() const { return levelmask_; }
    void setlevelmask(uint16_t mask) { levelmask_ = mask; }
    uint8_t level() const { return level_; }
    void setlevel(uint8_t level) { level_ = level; }
    uint8_t texttype() const { return type_; }
    const std::string &text() const { return text_; }
    void settext(std::string_view text) { text_ = text; }
    int32_t extra() const { return extra_; }
    void setextra(int32_t value) { extra_ = value; }

    const ttextstyle &style() const { return *style_; }
    // The own style of a type-0 text; null when the text uses its type's style.
    ttextstyle *ownstyle() { return ownstyle_.get(); }
    const ttextstyle *ownstyle() const { return ownstyle_.get(); }
    // Files the text under another type: above 0 it takes that type's style;
    // at 0 it keeps its look in an own style (a copy of the style it had).
    // A type above 250 raises "collection error".
    void settexttype(uint8_t type);
    // The style of the type's table entry, type 0's too: the one-off texts of
    // labels and fraction numbers draw in the table's styles.
    void settablestyle(uint8_t type);

  private:
    float x_ = 0, y_ = 0;
    uint8_t placement_ = defaultplacement;
    float angle_ = 0;
    float spacing_ = 0;
    uint16_t levelmask_ = 0;
    uint8_t level_ = 0;
    uint8_t type_ = 0;
    std::string text_;
    const ttextstyle *style_ = nullptr;
    std::unique_ptr<ttextstyle> ownstyle_;
    int32_t extra_ = 0;
};

// The own style of a type-0 text: upright, 1 mm high and wide at the current
// map scale, colour 0, pen 1, font 1.
ttextstyle defaulttextstyle();

void newtext(ttext *&text, uint8_t type);
// Angles in degrees. For type 0 the own style takes slant and second angle
// (degrees), height and width (mm) and colour; other types ignore them.
void newtextat(ttext *&text, std::string_view string, uint8_t type, uint8_t placement, float x, float y,
               float angle, float spacing, float slant = 90, float angle2 = 0, float height = 1,
               float width = 1, tcolor colour = 0);
// Nothing for null; the reference is cleared.
void disposetext(ttext *&text);

// Draws a string once in the style of the type (angle in radians); on a
// plotter canvas in the type's plotter colour. Nothing for a type above 250.
void drawtextat(const bool &abort, trealcanvas &canvas, uint8_t type, uint8_t placement, float x, float y,
                float spacing, float angle, std::string_view string, tcolor colour);
// Map units; 0 for a type above 250.
float textwidth(std::string_view string, uint8_t type);
