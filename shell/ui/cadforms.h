// The cadastral register's forms as the map window opens them. The register
// lies above the shell: its forms unit registers them at start-up, and until
// then the commands that need them stay disabled.
#pragma once

#include <string>

class tafile;
class tafilec;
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
    // The property card and the building card of an object of the cadastral
    // file, modal; the identifier is the object's NOMKE text. The data
    // module serves the file's current land district. Without the cards
    // nothing opens.
    virtual void propertycard(tmapchild &owner, const std::string &identifier, tafilec &file)
    {
        (void)owner, (void)identifier, (void)file;
    }
    virtual void buildingcard(tmapchild &owner, const std::string &identifier, tafilec &file)
    {
        (void)owner, (void)identifier, (void)file;
    }
    // "Имоти" and "Сгради": the card of the property (or building) at or
    // after the cadastral file's current object, which the walk moves on.
    virtual void showcurrentproperty(tmapchild &owner, tafile &map)
    {
        (void)owner, (void)map;
    }
    virtual void showcurrentbuilding(tmapchild &owner, tafile &map)
    {
        (void)owner, (void)map;
    }
};

// The run's forms, not owned; null until registered. Makes the property
// search of the menus available.
void setcadforms(tcadformsif *forms);
tcadformsif *cadforms();
