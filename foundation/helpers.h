// Helpers of the common family: the pending input/output error and its report,
// the geometry of a printer page, the names of the pen modes, and the hook of
// the key-press filters.
#pragma once

#include "foundation/cp1251.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Lets waiting events run like pumpmessages; never asks for an abort (painting
// has its own flag, long operations theirs).
bool checkabort();

// Called by the key-press filters with a rejected key before they say why.
void keyrejected(int key);

// The pending input/output error: set by a failed file operation, read and
// cleared by ioresult. Codes are the run-time error codes (2 file not found,
// 5 access denied ...).
void setioresult(int code);
int ioresult();
// The run-time code of an errno value (0 for 0).
int ioerrorcode(int err);
// Records a failed system call's errno as the pending error.
inline void setioerror(int err)
{
    setioresult(ioerrorcode(err));
}

// The text of an input/output error code, empty for codes it does not know.
std::string_view ioerrortext(int code);
// Nothing for code 0; otherwise an empty line, then the prefix, the code in
// three places, a blank and the code's text, on the standard output.
void writeerror(int code, std::string_view prefix);
// Reports and clears the pending error; always 0, so callers carry on.
int checkio();

// Device capabilities of a printer as the platform reports them.
struct tprintercaps {
    double horzsize = 0; // printable width, mm
    double vertsize = 0;
    int32_t logpixelsx = 0; // dots per inch
    int32_t logpixelsy = 0;
    int32_t physicaloffsetx = 0; // printable area from the paper's edge, pixels
    int32_t physicaloffsety = 0;
    int32_t physicalwidth = 0; // paper, pixels
    int32_t physicalheight = 0;
};

// The geometry of the printer page, in millimetres and in pixels.
struct tprinterpage {
    double widthmm = 0; // printable
    double heightmm = 0;
    int32_t resx = 0;
    int32_t resy = 0;
    double leftmm = 0; // offsets of the printable area
    double topmm = 0;
    double rightmm = 0; // margins left over on the other sides
    double bottommm = 0;
    double physwidthmm = 0; // paper
    double physheightmm = 0;
    int32_t widthpx = 0;
    int32_t heightpx = 0;
    int32_t leftpx = 0;
    int32_t toppx = 0;
    int32_t rightpx = 0;
    int32_t bottompx = 0;
    int32_t physwidthpx = 0;
    int32_t physheightpx = 0;
};
tprinterpage printerpagefrom(const tprintercaps &caps);

// Pen modes in the order of the canvas's tpenmode, black to not-xor: the
// names the line, fill and options dialogs offer, in that order.
inline constexpr std::array<std::string_view, 16> penmodenames = {
    "Черно"_w,
    "Бяло"_w,
    "Без изменение"_w,
    "Инвертиране на основата"_w,
    "Цвят на писеца"_w,
    "Инвертиран писец"_w,
    "Инвертиране на смесена основа и писец"_w,
    "Маскирано инвертиране на писец"_w,
    "Смеване на основата и инветиран писец"_w,
    "Инвертирана маска и писец"_w,
    "Смесване"_w,
    "Инвертирано смесване"_w,
    "маска"_w,
    "Инвертирана маска"_w,
    "XOR"_w,
    "NotXor"_w,
};
