// The raster layers of a map as the map document keeps them: their file names
// and visible flags, read from and written to the map file's parameters and
// the companion ini file. Painting them belongs to the layers subsystem.
#pragma once

#include "foundation/gobject.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ini
{
class IniFile;
}

// One raster of the list.
struct tbit {
    std::string filename;
    bool visible = false;

    // A "BITMAP=" value: file name, "," and the visible flag ("1" visible).
    void readparam(std::string_view value);
    // The whole PARAMETERS line, "BITMAP=" included, without the line break.
    std::string writeparam() const;
};

// Sorted by file name.
class trasterlist
{
  public:
    void insert(tbit bit);
    void clear() { bits_.clear(); }
    const std::vector<tbit> &bits() const { return bits_; }

    // Section "bitmaps": key "bitmap" and the index, value "name,flag".
    void saveini(ini::IniFile &file) const;
    // Replaces the list from that section.
    void loadini(const ini::IniFile &file);

  private:
    std::vector<tbit> bits_;
};

// What the map layers make for every new map file; they register it at
// start-up, and a map file made before gets none.
struct tlayerobjects {
    std::function<std::unique_ptr<tgobject>()> titleblock;
};
tlayerobjects &layerobjects();
