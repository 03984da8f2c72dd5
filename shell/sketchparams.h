// The settings of the sketch report: the page margins, the layouts (a name
// and an RTF file each) with the one chosen, and whether the map picture
// takes the whole text width or the sketched area is filled. Kept in the settings file: section "SKICA" for
// the values, section "skici" for the layouts, one key per layout in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ini
{
class IniFile;
}

struct tsketchparams {
    // Centimetres.
    double lmargin = 2.4, rmargin = 1.5, tmargin = 1.0, bmargin = 1.0;
    // "name=file"; the first is the compartment layout, the second the
    // sub-compartment layout.
    std::vector<std::string> layouts;
    // Index into layouts ("скица").
    int32_t chosen = 0;
    // "разширение": the map picture takes the whole text width.
    bool razshirenie = false;
    // "запълване": the sketched area is filled with light grey.
    bool zapalvane = true;

    // The two layouts of the program folder.
    tsketchparams();
    void reset() { *this = tsketchparams{}; }

    int32_t count() const { return int32_t(layouts.size()); }
    // Empty when no layout is chosen.
    std::string layoutfile() const;
    std::string layoutname() const;
    // Nothing when no layout is chosen.
    void setlayoutfile(std::string_view file);

    // A missing key keeps the value; a layout file that is not where it was
    // stored is looked for in the program folder under its own name.
    void load(const ini::IniFile &ini);
    void save(ini::IniFile &ini) const;
};

// The one program-wide instance; a test resets it.
tsketchparams &sketchparams();

// The name and the file of an entry.
std::string layoutname(std::string_view entry);
std::string layoutfile(std::string_view entry);

// The edits of the layout list. The first two layouts are neither renamed
// nor deleted, and two layouts always stay.
bool canrenamelayout(const tsketchparams &p);
bool candeletelayout(const tsketchparams &p);
// "Нов макет n" with the program folder's "maketn.rtf", n the count after the
// append; it becomes the chosen one.
void newlayout(tsketchparams &p);
// An empty name, or one with "=", leaves the entry as it is.
void renamelayout(tsketchparams &p, std::string_view name);
// The chosen layout goes; past the end, the one before it is chosen.
void deletelayout(tsketchparams &p);
