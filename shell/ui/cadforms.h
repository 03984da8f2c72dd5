// The cadastral register's forms as the map window opens them. The register
// lies above the shell: its forms unit registers them at start-up, and until
// then the commands that need them stay disabled.
#pragma once

#include <string>

class tafile;
class tmapchild;

class tcadformsif
{
  public:
    virtual ~tcadformsif() = default;
    // Points the register's data module at a land district: the folder of
    // its cadastral map file and its EKATTE.
    virtual void SetDirEknm(const std::string &folder, const std::string &ekatte) = 0;
    // Closes the district's tables, as before they are rewritten.
    virtual void CloseTables() = 0;
    // The property search for the map file's current cadastral file, modal.
    virtual void searchall(tmapchild &owner, tafile &map) = 0;
};

// The run's forms, not owned; null until registered. Makes the property
// search of the menus available.
void setcadforms(tcadformsif *forms);
tcadformsif *cadforms();
