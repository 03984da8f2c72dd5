// The options dialog's pages "Файл" and "Схема" without their widgets: what
// they show of the map file and of the sketch settings, the check of the typed
// texts, and what OK takes. A value the user did not edit is not taken, so a
// value shown rounded keeps all its digits.
#pragma once

#include "shell/sketchparams.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class tafile;

// What the page "Файл" shows of a map file.
struct tmapfileview {
    std::string filename; // full name
    std::string firma, programa, version, year;
    // Only when the map has a project holder.
    std::string gscode, gsname, rdgname;
    // Item of the system box: the system + 1, 0 for "Недефинирана".
    int32_t systemitem = 0;
    std::string east, north, area;
};

// "Недефинирана" and the fourteen systems in the table's order.
std::vector<std::string> systemitems();

class tmapfilepage
{
  public:
    // The map's system now is the one OK compares with.
    explicit tmapfilepage(tafile &map);

    // The view afresh from the map.
    void fill();
    const tmapfileview &view() const { return view_; }

    // The message for a typed area that is no number; empty when it converts
    // or is the text shown.
    std::string validate(std::string_view area) const;
    // Takes the system and an edited area (after validate). An area that
    // differs from the stored one is written to the register row; a system
    // other than the map's at the start saves the map file and gives its
    // register row the system. False when the map file could not be saved.
    bool apply(int32_t systemitem, std::string_view area);
    bool systemchanged() const;

  private:
    tafile &map_;
    int32_t startsystem_;
    tmapfileview view_;
};

// The page "Схема": a working copy of the sketch settings, which the layout
// list's edits change; OK copies it over sketchparams().
class tsketchpage
{
  public:
    enum tmargin { left, right, top, bottom };
    static constexpr int margincount = 4;

    // The working copy afresh from sketchparams().
    void fill();
    tsketchparams &work() { return work_; }
    const tsketchparams &work() const { return work_; }
    // "%4.1f".
    const std::string &shownmargin(int which) const { return shown_[size_t(which)]; }

    // The first margin whose text is no number, with its message; -1 when all convert.
    int validate(const std::array<std::string, margincount> &margins, std::string &message) const;
    // Edited margins and the flag into the working copy, which becomes the settings.
    void apply(const std::array<std::string, margincount> &margins, bool razshirenie);

  private:
    tsketchparams work_;
    std::array<std::string, margincount> shown_;
};

// The scale as its edits show it: no decimals.
std::string scaletext(float scale);
// The message for a scale text that is no number or not above 0; empty when
// it is a scale, which is then in scale.
std::string typedscale(std::string_view text, float &scale);
