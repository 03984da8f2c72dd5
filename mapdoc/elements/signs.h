// Conventional signs: one character of a symbol font drawn at a point, rotated
// and scaled, in the colours of its sign type; and the tree of signs ordered by
// position that the cadastral map files keep.
#pragma once

#include "foundation/avltree.h"
#include "foundation/devcanvas.h"
#include "foundation/gobject.h"

#include <cstdint>

class trealcanvas;
class tsigntype;

class tsign : public tgobject
{
  public:
    // Number 0..1510 into the sign table; placed at (0, 0), angle 0, scale 1,
    // on the current drawing level.
    explicit tsign(uint16_t number);

    void Draw(const bool &abort, trealcanvas &canvas) override;
    void DrawSelected(const bool &abort, trealcanvas &canvas) override;
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    // Sets the position only: callers recompute the bounds.
    void MoveTo(float x, float y) override;
    void SetAngle(float angle) override;
    void GetPos(float &x, float &y) const override;
    void GetAngle(float &angle) const override;
    // The symbol's box at the type's size, without the sign's own scale and
    // angle; left as it is when the type has no symbol.
    void CalcBounds() override;

    void drawbody(trealcanvas &canvas, tcolor colour);
    // In the type's plotter colour, stopped by the map painting's abort flag.
    void drawplot(trealcanvas &canvas);

    float x() const { return x_; }
    float y() const { return y_; }
    float angle() const { return angle_; }
    float scale() const { return scale_; }
    void setscale(float scale) { scale_ = scale; }
    uint8_t level() const { return level_; }
    void setlevel(uint8_t level) { level_ = level; }
    uint16_t number() const { return number_; }
    void setnumber(uint16_t number) { number_ = number; }
    // The next sign of the same number in the map file's bucket.
    tsign *next() const { return next_; }
    void setnext(tsign *next) { next_ = next; }
    // Creation order; breaks ties between signs at the same place in a tree.
    uint32_t serial() const { return serial_; }

  private:
    // Null for a number outside the table.
    const tsigntype *type() const;

    float x_ = 0, y_ = 0;
    float angle_ = 0;
    float scale_ = 1;
    uint8_t level_ = 0;
    uint16_t number_ = 0;
    tsign *next_ = nullptr;
    uint32_t serial_ = 0;
};

void newsign(tsign *&sign, uint16_t number);
// The angle in degrees.
void newsignat(tsign *&sign, uint16_t number, float x, float y, float angle);
// Nothing for null; the caller's reference is left as it was.
void disposesign(tsign *sign);

// Signs by position (x, then y) that the tree does not own. Signs at the same
// place are all kept, in the order they were made.
class tsigntree : public tavltree
{
  public:
    ~tsigntree() override { done(); }

    // The key is a sign.
    int32_t compare(const void *key, const tbaseobj *item) const override;
    void disposeitem(tbaseobj *) override {}
    // A sign at exactly (x, y), for owners that refuse a second sign at one
    // place; null when there is none.
    tsign *findat(float x, float y) const;

    // Every sign that may lie in the canvas's window, pruned by x.
    void draw(const bool &abort, trealcanvas &canvas);
    void drawcolour(const bool &abort, trealcanvas &canvas, tcolor colour);
    void drawplot(trealcanvas &canvas);
};
