// Control points: named surveyed points with a value, a rotation and a point
// type, kept by the cadastral map files in trees ordered by position.
#pragma once

#include "foundation/avltree.h"
#include "foundation/gobject.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class tpnt : public tgobject
{
  public:
    static constexpr std::size_t namecapacity = 10;
    // Two points closer than this in x (then in y) are taken as one position.
    static constexpr double tolerance = 0.01;

    // Fields as a new point of that point type has them.
    explicit tpnt(uint8_t pnttype = 0);

    void Draw(const bool &abort, trealcanvas &canvas) override;
    // -1 draws in the point type's colours, -2 in their plotter colours.
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    void MoveTo(float ax, float ay) override;
    void SetAngle(float angle) override;
    void GetPos(float &ax, float &ay) const override;
    void GetAngle(float &angle) const override;
    void CalcBounds() override;
    // The map editor never moves a control point as a whole.
    bool canmove() const override { return false; }
    std::string GetName() const override;
    bool Equal(const tgobject &other) const override;
    void Assign(const tgobject &other) override;

    const std::string &name() const { return name_; }
    // Cut to the capacity.
    void setname(std::string_view value);

    // The record of the cadastral file formats, which read and write it whole.
    double x = 0, y = 0;
    float value = 0;
    uint8_t attrbyte = 0;
    // Hundredths of pi.
    uint8_t rotation = 0;
    uint8_t attrbyte2 = 0;
    std::array<float, 6> attrvalues{};
    std::array<uint8_t, 4> attrbytes{};
    uint16_t levelmask = 0;
    uint8_t level = 0;
    std::string text;
    uint8_t pnttype = 0; // into pnttypes
    int32_t extra = 0;

  private:
    std::string name_ = "0";
};

// The order of the control-point trees: by x, then y, each taken to the nearest
// hundredth of a map unit, then by value, then by name as bytes. Gives -1, 0 or 1.
int32_t comparepnt(const tpnt &a, const tpnt &b);

// Does not own its points: neither freeing the tree nor an insert that meets
// an equal point frees one; the caller keeps them.
class tpnttree : public tavltree
{
  public:
    tpnttree() = default;
    ~tpnttree() override { done(); }

    // The key is a const tbaseobj * to a tpnt.
    int32_t compare(const void *key, const tbaseobj *item) const override;
    void disposeitem(tbaseobj *) override {}

    // Paint the points that may lie in the canvas window, in order.
    void draw(const bool &abort, trealcanvas &canvas) const;
    void drawcolour(const bool &abort, trealcanvas &canvas, tcolor colour) const;
    // Plotter colours; the canvas's own abort flag stops it.
    void drawplot(trealcanvas &canvas) const;
};
