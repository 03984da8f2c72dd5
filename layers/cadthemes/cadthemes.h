// Cadastral thematic maps: each colours the contours of the cadastral map
// files by one attribute of the cadastral register (ownership, territory,
// land use, rights, locality, ...) through classes keyed by that attribute's
// value. One list of them lives for the whole run; it is kept in maps.ini,
// edited by the options dialog and painted over every shown cadastral file.
// The classes carry the forest thematic layers' fill attributes and are
// filled the same way.
#pragma once

#include "foundation/devcanvas.h"
#include "shell/ui/cadthemes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ini
{
class IniFile;
}
namespace cadfiles
{
class tafilec;
class tzemllayer;
} // namespace cadfiles
class tcontour;
class trealcanvas;
class tthemeitem;

// One class: the fill attributes, the attribute value it stands for (key) and
// its legend caption. The options dialog edits it in place.
class ttemrec1 : public tcadthemeclass
{
  public:
    // The percent is kept modulo 101.
    ttemrec1(int32_t key, std::string_view name, tcolor colour, int32_t percent, uint8_t brushstyle = 0,
             uint8_t fillkind = 2, float width = 0.18f, float spacing = 1.0f, float slant = 0);
    virtual ~ttemrec1() = default;

    // "key,name,fill,colour,brush,spacing,slant,width,percent,visible"; the
    // commas of the name become blanks in the class itself first.
    virtual std::string totext();
    virtual void fromtext(std::string_view text);

    // The fill attributes as a forest thematic class, which fills a contour.
    tthemeitem fillitem() const;
};

enum class tcadthemekind {
    ownership,
    territory,
    buildings,
    purpose,
    landuse,
    oldlanduse,
    rights,
    restitution,
    district,
    locality,
    category,
    properties,
    layout,
    character,
};

class tcadthememap
{
  public:
    // With the kind's default classes and layer number.
    tcadthememap(std::string_view name, std::string_view type, tcadthemekind kind);
    virtual ~tcadthememap();
    tcadthememap(const tcadthememap &) = delete;
    tcadthememap &operator=(const tcadthememap &) = delete;

    // Fills the classified contours of the file's districts that meet the
    // canvas window; an error ends the map's paint quietly.
    virtual void draw(const bool &abort, trealcanvas &canvas, cadfiles::tafilec &file);
    virtual void drawcontour(const bool &abort, trealcanvas &canvas, tcontour &contour);
    virtual void saveini(ini::IniFile &file) const;
    virtual void loadini(const ini::IniFile &file);
    // The land-use kinds merge the names of their nomenclature table once.
    virtual void prepare();
    // The key of the contour's class; -1 for none.
    virtual int32_t classindex(tcontour &contour);

    tcadthemekind kind() const { return kind_; }
    int32_t classcount() const { return int32_t(classes_.size()); }
    // By position in key order.
    ttemrec1 &classat(int32_t index) const { return *classes_.at(size_t(index)); }
    // Null when no class has the key.
    ttemrec1 *findclass(int32_t key) const;
    // Puts the class in key order, replacing one of an equal key.
    void putclass(std::unique_ptr<ttemrec1> item);
    bool hasdatatype(char c) const;
    void setdatatype(char c, bool member);

    std::string name;
    std::string type;
    bool active = false;
    uint8_t mode = 4;
    int32_t layernumber = 1;
    bool all = true;
    bool namesloaded = false;

  private:
    void paintdistrict(const bool &abort, trealcanvas &canvas, cadfiles::tzemllayer &layer);

    tcadthemekind kind_;
    // Members of the data-type set among " ", "1" and "5".
    bool datatypes_[3] = {true, false, false};
    std::vector<std::unique_ptr<ttemrec1>> classes_;
    // Valid only during a paint.
    cadfiles::tafilec *file_ = nullptr;
    cadfiles::tzemllayer *layer_ = nullptr;
};

// A map of a type word named in maps.ini ("вид собственост", "имоти", ...);
// null for a word that makes none.
std::unique_ptr<tcadthememap> newcadthememap(std::string_view name, std::string_view type);

// The maps ordered by name (byte-wise), equal names allowed. Implements what
// the options dialog edits.
class tcadthemelist : public tcadthemelistif
{
  public:
    // The eleven built-in maps.
    tcadthemelist();
    ~tcadthemelist() override;

    int32_t count() const override { return int32_t(maps_.size()); }
    tcadthememap &at(int32_t index) const { return *maps_.at(size_t(index)); }
    // The last map of the name, or null.
    tcadthememap *find(std::string_view name) const;
    void insert(std::unique_ptr<tcadthememap> map);

    // Every active map over the file, in list order, when "drawmap" is on.
    void draw(const bool &abort, trealcanvas &canvas, cadfiles::tafilec &file);
    // A missing file reads as empty.
    void loadini(const std::filesystem::path &file) override;
    void loadini(const ini::IniFile &file);
    // False with the reason when the file could not be written (it is then
    // as it was).
    bool saveini(const std::filesystem::path &file, std::string &error) override;
    void saveini(ini::IniFile &file) const;

    // tcadthemelistif
    std::string name(int32_t map) const override { return at(map).name; }
    bool shown(int32_t map) const override { return at(map).active; }
    void setshown(int32_t map, bool shown) override { at(map).active = shown; }
    uint8_t penmode(int32_t map) const override { return at(map).mode; }
    void setpenmode(int32_t map, uint8_t mode) override { at(map).mode = mode; }
    int32_t classcount(int32_t map) const override { return at(map).classcount(); }
    tcadthemeclass &classat(int32_t map, int32_t index) override { return at(map).classat(index); }

  private:
    std::vector<std::unique_ptr<tcadthememap>> maps_;
};

// The run's list; null before createcadthemes.
tcadthemelist *cadthemes();
// Creates the list, registers it with the options dialog and installs its
// paint over the cadastral files (start-up).
void createcadthemes();
// Takes all of that back and frees the list (end of the run).
void freecadthemes();
