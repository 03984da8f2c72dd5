// The rasters of a map file, sorted by file name without folder, and the three
// ways the list is kept: "BITMAP=" lines of the map file's parameters, the
// section "bitmaps" of its companion ini file and a binary list.
#pragma once

#include "foundation/objects.h"
#include "mapdoc/raster/bit.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace ini
{
class IniFile;
}
class tafile;
class trasterin;

class trasterlist : public tsortedcollection
{
  public:
    explicit trasterlist(tafile *owner = nullptr);

    // Byte by byte on the names without folder, case-sensitive.
    int32_t compare(const void *key1, const void *key2) const override;

    tbit *at(int32_t index) const { return tcollection::at<tbit>(index); }
    // The raster as stored, or null when one of the same name without folder
    // is in the list already (the raster is then freed).
    tbit *add(std::unique_ptr<tbit> raster);
    // A raster of a "BITMAP=" or ini value ("name,flag"), named as the value
    // names it: no image, no placement.
    tbit *addparam(std::string_view value);
    // A raster of the map file's "BITMAP=" line: its tiles are looked for in
    // the cache file of its name beside the map file when it is first drawn.
    tbit *readparam(std::string_view value, std::string_view mapfile);

    // Section "bitmaps": key "bitmap" and the position, value "name,flag".
    void saveini(ini::IniFile &file) const;
    // A section with keys replaces the list; an empty or missing one leaves
    // it. The rasters' tiles are looked for in the cache files of their names
    // in the rasters folder of the owner's coordinate system.
    void loadini(const ini::IniFile &file);
    // Brings in the pixels of every raster (from its cache file, else its
    // image, cut into tiles), each with its own visible flag.
    void loadimages();

    // Version byte 1, count, the rasters' stream records.
    void store(std::string &out);
    void store(std::ostream &stream);
    // Adds the rasters of a binary list; their files are looked for in the
    // folder of the file being read. False, and nothing added, on a damaged list.
    bool load(trasterin &in, std::string_view filebeingread);

    // The nearest reference point of the visible rasters; the last raster
    // that found a strictly nearer one wins. Null when none.
    trefpoint *nearestrefpoint(float x, float y, tbit **raster = nullptr) const;

    // Every raster under the map, in the order reversed on every completed
    // call; an abort keeps the order for the next (draw.cpp).
    void draw(const bool &abort, trealcanvas &canvas);

    tafile *owner() const { return owner_; }
    uint8_t version = 0;
    bool reversed = false; // alternation of the drawing order

  private:
    // The value's raster, its file the cache file of its name in folder.
    tbit *addcached(std::string_view value, const std::string &folder);

    tafile *owner_ = nullptr;
};

// The "BITMAP=" value of a raster: name without folder, "," and the flag.
std::string bitmapparam(const tbit &raster);
