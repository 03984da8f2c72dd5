// Vector stroke fonts: the four text fonts of map texts and labels and the
// eight symbol fonts whose characters are the conventional signs. Characters
// are drawn as pen strokes through the world-coordinate canvas, so they scale,
// rotate and plot like any other line of the map.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class trealcanvas;

inline constexpr int textfontcount = 4;
inline constexpr int symbolfontcount = 8;
inline constexpr int fontrecordcount = textfontcount + symbolfontcount;
inline constexpr int chrheadersize = 144;
// A symbol font's unit whatever its file says: signs are designed ten units high.
inline constexpr float symbolfontheight = 10.0f;

// One font of the font table.
struct tstrokefont {
    std::array<uint8_t, chrheadersize> header{};
    // Word index of each code's first stroke word.
    std::array<uint16_t, 256> offsets{};
    // 255 marks a code the font does not define.
    std::array<uint8_t, 256> widths{};
    std::vector<uint16_t> strokes;
    // In bytes, as the file gives it.
    uint16_t strokesize = 0;
    // Font units per size unit: the capitals' height, or symbolfontheight.
    float height = 0;
    // Symbol fonts read the words below the point range differently (fill markers).
    bool symbol = false;

    tstrokefont() { widths.fill(255); }
    bool defined(unsigned char ch) const { return widths[ch] != 255; }
};

// Records 1..4 are the text fonts, 5..12 the symbol fonts. One program-wide
// table, filled at start-up; a test may load records of its own.
tstrokefont &fontrecord(int record);
// 1..4; any other number means font 1.
tstrokefont &textfont(int font);
// 1..8; null for any other number (a sign type may name a font that is not there).
tstrokefont *symbolfont(int font);

// Loads the twelve fonts from the program folder (workfolder, set to the
// executable's folder when still empty). Returns the message that stops the
// program, or an empty text when every font is loaded.
std::string loadfonts();
// The same from a given folder (ending in a separator).
std::string loadfontsfrom(const std::string &folder);
// name + ".chr", the name carrying its folder; the message when the file is
// missing or damaged, else empty. The record is left as it was on failure.
std::string loadchrfont(tstrokefont &font, const std::string &name, bool symbol = false);
// The file's bytes; name is only for the message.
std::string readchrfont(tstrokefont &font, std::span<const uint8_t> bytes, const std::string &name,
                        bool symbol);

// One decoded stroke word.
enum class tstrokeop { move, draw, circle, arc, fillopen, fillclose, skip };

struct tstroke {
    tstrokeop op = tstrokeop::move;
    int x = 0, y = 0;           // move, draw: font units, y up
    int radius = 0;             // every other word: b0 & 0x7F
    uint8_t start = 0, end = 0; // arc: angle bytes, 256 to a full turn
};

// Walks one character's stroke words; stops at the end word and, for a
// damaged block, at the end of the data.
class tstrokereader
{
  public:
    tstrokereader(const tstrokefont &font, unsigned char ch);
    bool next(tstroke &stroke);
    // True when the data ended before the end word.
    bool overrun() const { return overrun_; }

  private:
    const tstrokefont &font_;
    size_t pos_;
    bool done_ = false;
    bool overrun_ = false;
};

// Arc angle bytes in degrees: a full turn of 360 in text fonts, 361 in symbol fonts.
double strokeangle(const tstrokefont &font, uint8_t b);

// Text fonts (font 1..4).
float textcharwidth(int font, unsigned char ch);
float textstrwidth(int font, std::string_view text);
void drawtextchar(trealcanvas &canvas, unsigned char ch, tcolor color, double x, double y, double scalex,
                  double scaley, int font);
void drawrotchar(trealcanvas &canvas, const tmatrix &m, unsigned char ch, tcolor color, int font);
// Fixed pitch: character i (from 0) at x + i * (spacing + 1) * scalex.
void drawtextstr(trealcanvas &canvas, std::string_view text, tcolor color, double x, double y, double scalex,
                 double scaley, double spacing, int font);
tfloatrect textcharbounds(unsigned char ch, int font, double x, double y, double scalex, double scaley);
tfloatrect textstrbounds(std::string_view text, int font, double x, double y, double scalex, double scaley,
                         double spacing);
// Painters call it before drawing texts; the fonts need no selection.
inline void settextfont(int) {}

// Symbol fonts (font 1..8); character 0 draws nothing.
void drawsymbol(trealcanvas &canvas, unsigned char ch, int font, double x, double y, double scalex,
                double scaley, tcolor color);
void drawrotsymbol(trealcanvas &canvas, const tmatrix &m, unsigned char ch, double circlescale, int font,
                   tcolor color);
// Leaves bounds as passed for character 0.
void symbolbounds(unsigned char ch, int font, double x, double y, double scalex, double scaley,
                  tfloatrect &bounds);
// An arc of a circle in font space drawn through the matrix; angles in degrees.
void matrixarc(trealcanvas &canvas, const tmatrix &m, tcolor color, double cx, double cy, double radius,
               double startangle, double endangle);
