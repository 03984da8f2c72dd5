// The title block of a map file: a short stack of centred title lines in a
// box at a fixed anchor, drawn at the end of the map's paint while the
// "plotlabel" setting is on. Its lines are preset; nothing edits them.
#pragma once

#include "layers/mapframe.h"

#include <array>
#include <cstdint>
#include <string>

struct ttitleline {
    std::string text; // at most 60 characters
    float size = 0;   // mm of paper: the step down to the line's baseline
    int32_t texttype = 0;
};

class ttitleblock : public tframebase
{
  public:
    // Init: kind 1 or 2; another kind leaves the block without lines.
    explicit ttitleblock(int32_t kind);

    void Init(int32_t kind);

    void Draw(const bool &abort, trealcanvas &canvas) override { DrawColour(abort, canvas, 255); }
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override
    {
        draw(abort, canvas, false, colour);
    }
    std::string GetName() const override { return std::string("заглавие"_w); }

    // At the current map scale; the anchor is the bounds' west and south.
    void draw(const bool &abort, trealcanvas &canvas, bool generating, tcolor colour);

    int32_t kind = 0;
    int32_t linecount = 0;
    std::array<ttitleline, 8> lines;
};

// Every new map file gets a title block of kind 1, which the map's paint draws
// (start-up).
void registertitleblock();
