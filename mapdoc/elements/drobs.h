// Fraction labels: two values one above the other with a bar between them,
// drawn in the text types that their fraction type names.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/gobject.h"

#include <cstdint>
#include <string>
#include <string_view>

class trealcanvas;

class tdrob : public tgobject
{
  public:
    // Type 0..10 into the fraction table; at (0, 0) with both texts empty.
    explicit tdrob(uint8_t type);

    void Draw(const bool &abort, trealcanvas &canvas) override;
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    // Sets the point and recomputes the bounds.
    void MoveTo(float x, float y) override;
    void GetPos(float &x, float &y) const override;
    void CalcBounds() override;
    bool canrotate() const override { return false; }
    std::string GetName() const override;

    // An approximation of the drawn picture: a fixed advance per character.
    void size(float &width, float &numheight, float &denheight) const;
    void drawbody(const bool &abort, trealcanvas &canvas, tcolor colour);
    // The numerator alone, centred on the point, in the text type (0 = the
    // fraction type's numerator type).
    void drawnumerator(const bool &abort, trealcanvas &canvas, uint8_t texttype, tcolor colour);

    uint8_t drobtype() const { return type_; }
    void setdrobtype(uint8_t type) { type_ = type; }
    float x() const { return x_; }
    float y() const { return y_; }
    const std::string &numerator() const { return numerator_; }
    void setnumerator(std::string_view text) { numerator_ = text; }
    const std::string &denominator() const { return denominator_; }
    void setdenominator(std::string_view text) { denominator_ = text; }
    // The next label of the same type in the map file's bucket.
    tdrob *next() const { return next_; }
    void setnext(tdrob *next) { next_ = next; }

  private:
    uint8_t type_ = 0;
    float x_ = 0, y_ = 0;
    std::string numerator_;
    std::string denominator_;
    tdrob *next_ = nullptr;
};

// A label of fraction type 1; the map file reader sets the rest.
void newdrob(tdrob *&drob);
// Nothing for null; the reference is cleared.
void disposedrob(tdrob *&drob);
