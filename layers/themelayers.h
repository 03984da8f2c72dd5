// Forest thematic layers: each colours the sub-compartment contours of a map
// by one attribute of the project (forest type, fire danger, ownership, ...)
// through a numbered list of classes. Twenty built-in layers live for the
// whole run in one list ordered by kind number; the user may add layers over
// any field of the sub-compartment table. The list is kept in the settings
// file, written into the nomenclature file and painted over every forest map.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/objects.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ini
{
class IniFile;
}
class tafile;
class tcontour;
class totdel;
class trealcanvas;

// The named colours of the layers' default classes (0x00BBGGRR).
namespace themecolours
{
inline constexpr tcolor white = 0xFFFFFF, black = 0x000000, red = 0x0000FF, blue = 0xFF0000,
                        yellow = 0x00FFFF, green = 0x008000, lime = 0x00FF00, grey = 0x808080,
                        silver = 0xC0C0C0, olive = 0x008080, navy = 0x800000, maroon = 0x000080,
                        purple = 0x800080, teal = 0x808000, fuchsia = 0xFF00FF, aqua = 0xFFFF00,
                        cream = 0xF0FBFF, sky = 0xF0CAA6;
}

// Kind numbers of the layers (the list's order).
enum tthemeid : int32_t {
    themeforesttype = 1,      // "вид гори"
    themefiredanger = 2,      // "пожарна опасност"
    themesubkind = 3,         // "вид подотдел"
    themefelling = 4,         // "сеч"
    themecompartments = 7,    // "Отдели"
    themesubcompartments = 8, // "Подотдели"
    themesitetype = 9,        // "тип месторастене"
    themetechunit = 20,       // "технически участък"
    themesoil = 21,           // "почва"
    themebedrock = 22,        // "тип основна скала"
    themelanddistrict = 23,   // "землище"
    themepurpose = 24,        // "предназначение"
    themeterritory = 25,      // "Вид територия"
    themeownership = 27,      // "Вид собственост"
    themeuser = 28,           // a layer over a field of the user's choice
    themenatura = 31,         // "Натура 2000"
    themehabitats = 32,       // "Местообитания"
    themecadastreerrors = 33, // "Грешки с кадастъра"
    themehuntregion = 34,     // "Ловен район"
    themehuntground = 35,     // "Ловище"
    themehuntcontour = 36,    // "Ловен контур"
};

// One class of a layer. Of the nomenclature entry it uses the name (the
// legend caption), color, pen, plotcolor, thickness (the width of hatch
// lines, 0.1 by default) and visible (an invisible class is never filled).
class tthemeitem : public tnomtype
{
  public:
    // A fill kind of 3 or more becomes 2 (solid); brush style 0, pen mode 4,
    // width 0.1, visible.
    tthemeitem(std::string_view name, tcolor colour, tcolor plotcolour, int32_t fillkind, float spacing,
               float slant, int32_t percent);

    // "fill,colour,brush,spacing,slant,width,percent,visible" (spacing, slant
    // and width with two decimals); the name is not part of it.
    virtual std::string totext() const;
    // The same fields; a field that is not a number gives 0, and the optional
    // eighth sets visible only for "1".
    virtual void fromtext(std::string_view text);

    uint8_t fillkind = 2; // tfill: 0 hatch, 1 cross-hatch, 2 solid
    float spacing = 10.0f;
    float slant = 0;
    uint8_t brushstyle = 0;
    uint8_t penmode = 4;
    int32_t percent = 100; // 100 the full colour, 0 white
};

class tthemelayer : public tbaseobj
{
  public:
    // Name and type the caption, mode 4, inactive, all.
    tthemelayer(std::string_view caption, int32_t kind);

    // Fills the classified contours of the map's compartments (or hunting
    // regions) that meet the canvas window.
    virtual void draw(const bool &abort, trealcanvas &canvas, tafile &map);
    virtual void drawcontour(const bool &abort, trealcanvas &canvas, tcontour &contour);
    // The layer's lines of the nomenclature file (CR LF ended).
    virtual void writenom(std::string &out) const;
    virtual void saveini(ini::IniFile &file) const;
    virtual void loadini(const ini::IniFile &file);
    // The class number of the contour, -1 for none.
    virtual int32_t classindex(tcontour &contour);
    // Class names from the nomenclature tables of the program folder.
    virtual void loadnames();
    // Only the land-district layer takes anything from the map file.
    virtual void prepare(tafile *map);

    std::string name;
    std::string type;
    uint8_t mode = 4;
    bool active = false;
    int32_t id = 0;
    bool all = true;

  protected:
    // Valid only during a paint.
    tafile *map_ = nullptr;
    totdel *otdel_ = nullptr;
};

// Classes a layer may hold: class numbers from tables and settings keys at or
// above this (or below 0) are skipped, so a stray code cannot append millions.
inline constexpr int32_t maxthemeclasses = 10000;

// A layer that owns classes: every built-in and user layer.
class tordinalmap : public tthemelayer
{
  public:
    // With a code, the class names are loaded from the "names" table at once.
    tordinalmap(std::string_view caption, int32_t kind, std::string_view code = {});

    int32_t classcount() const { return classes.count(); }
    tthemeitem *item(int32_t n) const { return classes.at<tthemeitem>(n); }
    // Appends white solid unnamed classes until class n exists; false (and
    // nothing appended) for a number beyond the bound of the class list.
    bool growto(int32_t n);

    // Owns its classes; the index is the class number.
    tcollection classes{10, 2};
    std::string code;

    int32_t classindex(tcontour &contour) override;
    void loadnames() override;
    void prepare(tafile *map) override;
    void draw(const bool &abort, trealcanvas &canvas, tafile &map) override;
    void writenom(std::string &out) const override;
    void saveini(ini::IniFile &file) const override;
    void loadini(const ini::IniFile &file) override;

  protected:
    // Appends classes made by make until class n exists; false beyond the bound.
    bool growwith(int32_t n, tthemeitem *(*make)());
    // One row of a names table: the class n named, a new class red in the
    // running percent.
    void nameclass(int32_t n, std::string_view name, int32_t percent);
    // The cadastre errors' paint (the layer of kind themecadastreerrors).
    void drawcadastreerrors(const bool &abort, trealcanvas &canvas, tafile &map);
};

// The layer of a built-in kind with its code and default classes; null for a
// number that is no built-in kind.
tordinalmap *newbuiltinlayer(int32_t kind);

// A layer over a column of the sub-compartment table.
class tthemeuserlayer : public tordinalmap
{
  public:
    tthemeuserlayer(std::string_view caption, std::string_view fieldname);

    int32_t classindex(tcontour &contour) override;
    // Errors are shown with "error  " and the text.
    void loadnames() override;
    // The same, errors swallowed (a layer brought back from the settings file).
    void loadnamesquietly();
    void draw(const bool &abort, trealcanvas &canvas, tafile &map) override;
    void writenom(std::string &out) const override;
    // The field goes into the section too, so that the layer comes back.
    void saveini(ini::IniFile &file) const override;

    std::string field;

  private:
    bool loadnamesfrom(std::string &error);
    // The sub-compartment table has the field; told once per table and field
    // when it has not.
    bool fieldpresent(tafile &map);
};

// The list of layers, ordered by kind number; a layer inserted with a number
// already present goes in front of those. Owns its layers.
class tthemelist : public tsortedcollection
{
  public:
    tthemelist();

    int32_t compare(const void *key1, const void *key2) const override;
    tthemelayer *at(int32_t index) const { return tcollection::at<tthemelayer>(index); }

    // Every layer in list order over one forest map file, when "drawmap" is on.
    void draw(const bool &abort, trealcanvas &canvas, tafile &map);
    // Section [maps] and one section per layer; false with the reason when
    // the file could not be written (it is then as it was).
    bool saveini(const std::filesystem::path &file, std::string &error) const;
    // The sections of the layers the file names; a missing file reads as empty.
    void loadini(const std::filesystem::path &file);
    // The same into and from a settings file being written or read whole.
    void saveini(ini::IniFile &file) const;
    void loadini(const ini::IniFile &file);
    // Every layer's lines and the closing "-1".
    void writenom(std::string &out) const;
};

// The one list of the run; null before createthemelayers.
tthemelist *themelist();
// Creates the list with the twenty built-in layers when it does not exist.
void createthemelayers();
// Frees the list (end of the run; a test starts again with createthemelayers).
void freethemelayers();
// Any layer of the list is active.
bool anythemeactive();
// The property contour of the map's cadastral files (their property search),
// which the cadastral files register; until then the cadastre errors' layer
// finds no property and paints nothing. Null when not found.
using tthemepropertysearch =
    std::function<tcontour *(tafile &map, std::string_view ekatte, int32_t region, int32_t property)>;
tthemepropertysearch &themepropertysearch();

// Puts the list behind the nomenclature's start-up and writer and the forest
// map's paint (start-up, before the engine starts).
void registerthemelayers();
