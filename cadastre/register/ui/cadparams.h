// The cadastral reader's section "CAD" of the settings file: the producer
// whose exchange files get their line codes remapped, and the switches the
// settings file has always carried for the reader.
#pragma once

#include "foundation/ui/params.h"

#include <array>
#include <string>

class tcadparams : public tparams
{
  public:
    tcadparams();

    void Save(ini::IniFile &ini) override;
    // The producer goes to the reader's options at once.
    void Load(ini::IniFile &ini) override;

    // Kept as read and written back; the reading does not consult them.
    static constexpr std::array<const char *, 11> switches = {
        "cad", "reg", "old", "leso", "shemi", "wrallinmasiv", "sobs", "so888", "part", "wrmasiv", "actosds"};
    std::array<bool, 11> values = {true, true, false, true, true, true, true, false, false, true, true};
};

// Makes the section once and enters it into the settings list; the section
// the list holds.
tcadparams *registercadparams();
