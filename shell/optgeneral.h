// The options pages "Общи", "Видимости" and "Картни листове" as plain values:
// read from the program's settings, every typed field checked, and taken
// whole only once nothing is refused, so that a dialog that is left with
// Cancel, or stopped by a bad field, changes nothing.
#pragma once

#include "shell/typednum.h"

#include "foundation/devcanvas.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class tafile;

// The typed fields, in the order they are checked.
enum class tgeneralfield : uint8_t {
    none,
    scale,
    undo,
    dopusk,        // "Отворени подотдели"
    dopuskednakvi, // "Отдалечени контури"
    maxarea,       // "Максимална площ на подотдел"
    mincrossarea,
    closepoints, // "Близки точки"
    mincrossareaimot,
    naturaarea,
    naturapercent,
};

// The colour swatches of "Общи", in their order on the page.
enum tgeneralcolour : uint8_t { gcSelected, gcPointed, gcScreen, gcBound, gcImotBound, gccount };

// The map-sheet items of "Картни листове" with their bits of "рамки".
struct tsheetframe {
    std::string_view caption; // UTF-8
    int32_t bit;
};
inline constexpr std::array<tsheetframe, 10> sheetframes{{{"1: 5 000", 2},
                                                          {"1: 10 000", 4},
                                                          {"1: 25 000", 8},
                                                          {"1: 50 000", 16},
                                                          {"1: 100 000", 32},
                                                          {"1: 1 000 000", 64},
                                                          {"К-3", 128},
                                                          {"К-5", 256},
                                                          {"К-7", 512},
                                                          {"К-9", 1024}}};
// The zone box's items; the map file keeps the item's index.
inline constexpr std::array<std::string_view, 5> sheetzones{"К-0", "К-3", "К-5", "К-7", "К-9"};

// Bits of `cadlayers` (the cadastral level mask) behind the four cadastral boxes.
inline constexpr uint16_t cadmasivi = 1 << 3, cadimoti = 1 << 2, cadsgradi = 1 << 1, cadsloyleso = 1 << 7;
// The bits of "drawlevel" that the seven level boxes show.
inline constexpr int drawlevelboxes = 7;

struct tgeneralvalues {
    // "Общи": the edits as typed.
    std::string scale, undo, datadir;
    std::string dopusk, dopuskednakvi, maxarea, mincrossarea, closepoints, mincrossareaimot;
    std::string naturaarea, naturapercent; // the percent as a percent
    bool secondclick = true;               // "DragWindow" inverted
    bool loadlastfile = false;
    std::array<tcolor, gccount> colours{};

    // "Видимости", "Надписи".
    bool plotasdrob = true, plototdelasdrob = true, plotnomerb = true, plototdelnomerb = true;
    bool plotnomers = true;
    int32_t plotokenomer = 0;
    // "Елементи": the two groups of "Кадастър" and "Лов" show the same three
    // settings; "Лов" is taken last.
    bool forest = true, plotlinesb = true, plottextsb = true, Plotpoints = true, plotuzsb = true,
         plotdrobsb = true, plotlabel = false;
    bool cadastre = true, masivi = true, imoti = true, sgradi = true, sloyleso = true;
    bool cadlines = true, cadtext = true, caduz = true;
    bool lov = true, lovlines = true, lovtext = true, lovuz = true;
    bool rasters = true;
    // "Други".
    bool thinlines = false, plotnet = true, fullcoord = false, masscr = false, drawfilebox = true,
         plotel = true, fillcurcontur = true;
    // "Нива": drawlevel bits 0 to 6.
    std::array<bool, drawlevelboxes> levels{};

    // "Картни листове".
    int32_t zone = 0; // index into sheetzones
    int32_t ramki = 0;
    bool plotiseknet = false;
};

// The fields as the settings and the map file (may be null) give them, with
// the scale shown.
tgeneralvalues readgeneral(const tafile *map, float scale);

// The first field that is refused, with the message to show; field none when
// every field converts.
struct tgeneralrefusal {
    tgeneralfield field = tgeneralfield::none;
    std::string message; // Windows-1251
};
tgeneralrefusal checkgeneral(const tgeneralvalues &values);

// Takes every value into the settings, and the zone into the map file when
// there is one (a changed zone marks the map changed). Run only after
// checkgeneral refused nothing. nomchanged is set when a colour or a switch of
// "Други" changed. The scale is left to the caller.
void applygeneral(const tgeneralvalues &values, tafile *map, bool &nomchanged);
