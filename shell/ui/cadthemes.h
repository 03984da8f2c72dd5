// The cadastral thematic maps as the options dialog edits them. Their list is
// owned by the cadastral register, which keeps it in maps.ini and registers
// it here; until one is registered the dialog has no page for them.
#pragma once

#include "foundation/devcanvas.h"

#include <cstdint>
#include <filesystem>
#include <string>

// A class of a cadastral thematic map as its editor takes it. The ranged kind
// carries a second number.
struct tcadthemeclass {
    std::string name;
    uint8_t fillkind = 2;
    uint8_t brushstyle = 0;
    tcolor colour = 0;
    float thickness = 0.1f;
    float spacing = 2.0f;
    float slant = 0;
    uint8_t penmode = 4;
    int32_t percent = 100;
    uint8_t visible = 1;
    int32_t key = 0;
    bool ranged = false;
    int32_t second = 0;
};

// The maps in their order, each with its name, shown flag, pen mode and
// classes. The classes are edited in place.
class tcadthemelistif
{
  public:
    virtual ~tcadthemelistif() = default;
    virtual int32_t count() const = 0;
    virtual std::string name(int32_t map) const = 0;
    virtual bool shown(int32_t map) const = 0;
    virtual void setshown(int32_t map, bool shown) = 0;
    virtual uint8_t penmode(int32_t map) const = 0;
    virtual void setpenmode(int32_t map, uint8_t mode) = 0;
    virtual int32_t classcount(int32_t map) const = 0;
    virtual tcadthemeclass &classat(int32_t map, int32_t index) = 0;
    // The main window reads the maps when it is created and writes them with
    // its other settings; a list kept elsewhere ignores both.
    virtual void loadini(const std::filesystem::path &) {}
    virtual bool saveini(const std::filesystem::path &, std::string &) { return true; }
};

// The run's list, not owned; null until one is registered. The owner
// registers null before it frees its list.
void setcadthemelist(tcadthemelistif *list);
tcadthemelistif *cadthemelist();
