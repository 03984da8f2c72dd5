// The symbology nomenclature: how every kind of map element looks. Elements
// carry only a type number; painting, hit tests and the writers look the type
// up here. One set of tables serves the whole run (nomtables()); a test brings
// it back to its start state with reset().
//
// Sizes are millimetres on the sheet; each has a scaled twin in map units
// (size x mapscale / 1000) that setnomscale keeps up to date, so painting never
// multiplies by the scale per element. Colours are colour values (red in the
// low byte); a value 0..15 read from older data is a palette index.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/gobject.h"
#include "foundation/objects.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int linetypecount = 256;   // 0..255
inline constexpr int texttypecount = 251;   // 0..250
inline constexpr int signtypecount = 1511;  // 0..1510
inline constexpr int drobtypecount = 11;    // 0..10
inline constexpr int drobtype2count = 11;   // 0..10
inline constexpr int pnttypecount = 53;     // 0..52
inline constexpr int pencount = 1001;       // 0..1000
inline constexpr int maxpen = pencount - 1; // pen numbers are 0..maxpen

inline constexpr uint16_t alllevels = 0xFFFF; // level mask -1: every level
inline constexpr float defaultpenwidth = 0.1f;

// Base of every entry of the tables (and of the thematic map layers).
class tnomtype : public tbaseobj
{
  public:
    tnomtype() = default;
    // Entries are copied field by field: the options pages edit a copy of the
    // tables and give it back into the program's own entries.
    tnomtype(const tnomtype &other);
    tnomtype &operator=(const tnomtype &other);

    // Name, colours and size; pen 0, exchange code 0, visible, every level,
    // the default visible range.
    void init(std::string_view name, tcolor color, tcolor plotcolor, float size);
    // Colours 0, pen 1, size 0.1, named by the number right-aligned in 4.
    void initnumbered(int number);

    // The number right-aligned in at least 3, a blank, the name.
    std::string name;
    uint8_t flag = 0;
    tcolor color = 0;
    int32_t pen = 0; // 0..maxpen, into pentable
    // Levels that new elements of the type take.
    uint16_t levelmask = 0;
    tcolor plotcolor = 0;
    // Code in the forestry exchange file ("ZEM"); 0 = not exported.
    int32_t exchangecode = 0;
    float thickness = 0;
    float sthickness = 0;
    tscalerange range{0, 0};
    uint8_t visible = 0;
};

class tlinetype : public tnomtype
{
  public:
    uint8_t kind = 0; // line style 0..26
    uint8_t area = 0; // 1 = bounds areas
    float hatch = 0, interval = 0, distance = 0, fourth = 0;
    float shatch = 0, sinterval = 0, sdistance = 0, sfourth = 0;
    int32_t points = 0;
    int32_t transverse = 0;
    uint8_t pen2 = 0; // equal to pen when the style has no second pen
    float thickness2 = 0;
};

// The record texts and fraction labels point to directly.
struct ttextstyle {
    float slant = 0;  // radians; pi/2 is upright
    float angle2 = 0; // radians
    float width = 0, swidth = 0;
    float height = 0, sheight = 0;
    tcolor color = 0;
    tcolor plotcolor = 0;
    uint8_t pen = 0;
    uint8_t font = 0;
};

class ttexttype : public tnomtype
{
  public:
    ttextstyle style;
};

class tsigntype : public tnomtype
{
  public:
    // Character of the symbol font; 0 draws nothing, a blank marks an unused entry.
    char symbol = 0;
    float sscale = 0;
    float scale = 0;
    int32_t font = 0;
};

class tdrobtype : public tnomtype
{
  public:
    uint8_t kind = 0;
    uint8_t numtype = 0; // text type of the numerator
    uint8_t dentype = 0; // text type of the denominator
    uint8_t linetype = 0;
};

class tdrobtype2 : public tnomtype
{
  public:
    int32_t kind = 0;
    float value1 = 0, value2 = 0;
    uint8_t byte1 = 0, byte2 = 0;
    int32_t value3 = 0;
};

class tpnttype : public tnomtype
{
  public:
    uint16_t sign = 0;     // into signtypes
    uint8_t nametype = 0;  // text type of the name label
    uint8_t valuetype = 0; // text type of the value label
    int32_t decimals = 0;
};

struct tpenentry {
    float width = defaultpenwidth;
    uint8_t red = 0, green = 0, blue = 0;

    tcolor color() const { return red | (green << 8) | (blue << 16); }
};

// The tables and the module's state. The tables are built once and never move:
// texts and fraction labels keep pointers to text styles.
class tnomtables
{
  public:
    tnomtables() = default;
    tnomtables(const tnomtables &) = delete;
    tnomtables &operator=(const tnomtables &) = delete;

    // Every entry cleared in place (addresses kept), state back to the start.
    void reset();

    std::array<tlinetype, linetypecount> linetypes;
    std::array<ttexttype, texttypecount> texttypes;
    std::array<tsigntype, signtypecount> signtypes;
    std::array<tdrobtype, drobtypecount> drobtypes;
    std::array<tdrobtype2, drobtype2count> drobtypes2;
    std::array<tpnttype, pnttypecount> pnttypes;
    std::array<tpenentry, pencount> pentable;

    // Height of the numbers and labels put on lines, map units.
    float labelheight = 0;
    // Set until the first-use defaults have been filled.
    bool firstuse = true;
    // The current nomenclature file (settings key "curnom").
    std::string nompath;
    std::string tempfolder;
    bool iswin9x = false;
    // Custom colours the colour dialogs start with and store back.
    std::vector<tcolor> customcolors;
};

tnomtables &nomtables();

inline auto &linetypes()
{
    return nomtables().linetypes;
}
inline auto &texttypes()
{
    return nomtables().texttypes;
}
inline auto &signtypes()
{
    return nomtables().signtypes;
}
inline auto &drobtypes()
{
    return nomtables().drobtypes;
}
inline auto &drobtypes2()
{
    return nomtables().drobtypes2;
}
inline auto &pnttypes()
{
    return nomtables().pnttypes;
}
inline auto &pentable()
{
    return nomtables().pentable;
}
inline float mapscale()
{
    return enginevars().mapscale;
}
inline float labelheight()
{
    return nomtables().labelheight;
}

// Name of a blank entry: the number right-aligned in 3 and " няма име".
std::string blankentryname(int number);
// The stored name: number right-aligned in 3, a blank, the name.
std::string nomentryname(int number, std::string_view name);

// Every line, text, sign and fraction type numbered (tnomtype::initnumbered).
void numbernomtables();
// Stores the scale in mapscale and recomputes every scaled value.
void setnomscale(float scale);
// The defaults a nomenclature file is read over on its first load; clears firstuse.
void nomfirstusedefaults();

// 0..15 are palette indexes; any other value is a colour already.
tcolor palettecolor(tcolor value);
tcolor rgbcolor(uint8_t red, uint8_t green, uint8_t blue);

// Numbers outside 0..maxpen are ignored.
void setpen(int number, float width, uint8_t red, uint8_t green, uint8_t blue);
// Every pen 0.1 mm and black.
void resetpens();
// Width of a pen; a number outside the table gives the default width.
float penwidth(int number);
// Colour of a pen; black for a number outside the table.
tcolor pencolor(int number);

// Sets workfolder to the program's own folder (with its separator).
void programdir();
// The system's temporary folder, ending in a separator.
std::string temppath();

// Start-up of the module: tables, program folder, nompath, the thematic layers
// and the reference texts through their hooks, then the default nomenclature
// file at 1:10000. A missing or broken file never stops the start: the result
// is empty, or a note on what could not be read.
std::string nomstartup();
// readnomfile(workfolder + "kvellorn.nom") and setnomscale(10000), swallowing
// any error; the text of a swallowed error is returned (empty when none).
std::string loadstartnom();
// Shutdown: custom colours and the module's texts released.
void nomshutdown();
