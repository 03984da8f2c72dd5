// The settings of the acceptance protocol: who handed the data over and who
// took it, and when the test was made; section "ProtFirm" of the settings
// file, one object for the whole run.
#pragma once

#include "foundation/ui/params.h"

#include <string>

class tprotfirmparams : public tparams
{
  public:
    tprotfirmparams();

    void Save(ini::IniFile &ini) override;
    // A missing key gives an empty text; a failure is shown with its message.
    void Load(ini::IniFile &ini) override;

    // Saved (Windows-1251).
    std::string TestSTR;
    std::string Priel;
    std::string PrielIme;
    std::string Predal;
    // Not saved.
    std::string firmrepresentative;
    std::string datetext; // today, "15.12.2026г."
};

// Creates the object (kept by the settings list) and clears the
// selected-only flag of the reports; the object, once made.
tprotfirmparams *createprotfirmsettings();
tprotfirmparams *protfirmsettings();
