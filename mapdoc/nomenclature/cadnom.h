// The nomenclature of the cadastral map products: its own tables and its own
// file in the program folder ("1000.nom", banner "MURVWIN V4.05"), handled once
// at start-up. Files of V4.01..V4.04 are read and rewritten as V4.05.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/gobject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr int cadlinecount = 211;    // 0..210
inline constexpr int cadtextcount = 131;    // 0..130
inline constexpr int cadsigncount = 451;    // 0..450
inline constexpr int cadfractioncount = 32; // 0..31
inline constexpr int cadfillgroups = 26;    // 0..25
inline constexpr int cadfillentries = 51;   // 0..50
inline constexpr int cadpencount = 101;     // 0..100

struct tcadnomentry {
    // Number (3), blank, CAD code (3), blank, name; at most 40 characters.
    std::string name;
    std::string source; // "Истр.", at most 4 characters
    int32_t number = 0;
    uint16_t layermask = 0xFFFF;
    int32_t cadcode = 0;
    float thickness = 0.18f, sthickness = 0;
    tcolor color = 0, plotcolor = 0;
    uint8_t pen = 1;
    tscalerange range = defaultrange;

    void initentry(int n);
};

struct tcadnomline : tcadnomentry {
    uint8_t kind = 1;
    uint8_t area = 0;
    float hatch = 0, interval = 0, distance = 0, transverse = 0;
    float shatch = 0, sinterval = 0, sdistance = 0, stransverse = 0;
    int32_t points = 0;
    int32_t itransverse = 0;
    uint8_t pen2 = 0;
};

struct tcadnomtext : tcadnomentry {
    float slant = 1.5707964f, angle2 = 0;
    float height = 1.0f, width = 1.0f;
    tcolor textcolor = 0;
    uint8_t textpen = 1;
    uint8_t font = 1;
    float sheight = 0, swidth = 0;
};

struct tcadnomsign : tcadnomentry {
    char symbol = ' '; // a blank: not in use
    uint8_t font = 1;
    float sscale = 1.0f;
    float scale = 0;
};

struct tcadnomfraction : tcadnomentry {
    int16_t sign = 11;
    uint8_t numtype = 3;
    uint8_t dentype = 20;
    std::string suffix = "  "; // at most 2 characters
};

struct tcadnomfill : tcadnomentry {
    int32_t value = 0; // 0: not in use
    float value1 = 1.0f, value2 = 0;
    int32_t extra1 = 0, extra2 = 1; // groups 21 and 23 only
};

struct tcadnomfillgroup {
    uint8_t lead = 0;
    std::array<tcadnomfill, cadfillentries> entries;
};

struct tcadnompen {
    float width = 0.1f;
    uint8_t red = 0, green = 0, blue = 0;

    tcolor color() const { return red | (green << 8) | (blue << 16); }
};

class tcadnom
{
  public:
    std::array<tcadnomline, cadlinecount> lines;
    std::array<tcadnomtext, cadtextcount> texts;
    std::array<tcadnomsign, cadsigncount> signs;
    std::array<tcadnomfraction, cadfractioncount> fractions;
    std::array<tcadnomfillgroup, cadfillgroups> fills;
    std::array<tcadnompen, cadpencount> pens;
};

// The module's state: one program-wide instance; a test resets it.
struct tcadnomstate {
    std::unique_ptr<tcadnom> tables;
    std::string progfolder; // with its trailing separator
    std::string path;       // the file opened, at most 64 characters

    void reset() { *this = tcadnomstate{}; }
};
tcadnomstate &cadnomstate();

// progfolder, then the first-run clean-up of stale index files.
void cadnomstartup();
// The tables built with their defaults.
void cadnomalloc();
// Loads the file of a scale; the message to show (not found, wrong version)
// or empty.
std::string cadnomload(float scale);
void cadnomscale(float scale);
// Writes layout V4.05 into the folder of the opened file; false when it
// cannot be written.
bool cadnomwrite(float scale);
// The bytes of layout V4.05 for the current tables.
std::string cadnomtext(float scale);
// Reads a file's bytes into the tables by its version; the message to show or
// empty. rewrite is set when an old layout was read and the file should be
// written anew.
std::string cadnomread(std::string_view text, const std::string &path, bool &rewrite);

// Palette of the cadastral products: palettecolor with index 0 black.
tcolor cadnomcolor(tcolor value);
// 16 characters "0"/"1", bit 0 first, and back (only the first 16 count).
std::string maskbits(uint16_t mask);
uint16_t bitsmask(std::string_view text);
// Deletes every file matching the mask ("folder/*.mdx"); false when one could not be deleted.
bool deletefiles(const std::string &mask);

// The start-up step of the module (clean-up, tables, "1000.nom"); the message
// to show, or empty.
std::string cadnomstartupstep();
