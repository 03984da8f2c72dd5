// The work of the transformation dialog without its widgets: the fit of the
// map window's point pairs with its caption, coefficient texts and grid
// cells, the pair commands, the fields of the translation, rotation and
// scaling pages checked and taken, and the transformation of the map file
// once the user has confirmed it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class taffinetrans;
class tafile;
class tcstransform;

// The pages, in the order of the dialog and of the menu's commands.
inline constexpr int32_t transpageaffine = 0;
inline constexpr int32_t transpagetranslation = 1;
inline constexpr int32_t transpagerotation = 2;
inline constexpr int32_t transpagescaling = 3;
inline constexpr int32_t transpagesystems = 4;
inline constexpr int32_t transpagecount = 5;

// The number fields of pages 2 to 4. The rotation and the scaling pages show
// the same centre.
enum ttransfield : int32_t {
    tfshiftnorth,
    tfshifteast,
    tfrotatenorth,
    tfrotateeast,
    tfangle,
    tfscalecentrenorth,
    tfscalecentreeast,
    tfscalenorth,
    tfscaleeast,
    transfieldcount
};
using ttransfieldtexts = std::array<std::string, transfieldcount>;

// The page of a field.
int32_t transfieldpage(int32_t field);

// The list position of the last target system, kept with the dialog's
// placement in the settings file.
int32_t &lastdstsys();

// "афинна" or "хелмертова".
std::string transkindname(uint8_t kind);

// A number as typed, with "." or "," before its decimals; false when the
// text is not one.
bool transnumber(std::string_view text, double &value);
// The system's message for a text that is not a number.
std::string notanumbermessage(std::string_view text);

// What page 5 transforms the map file with.
struct tsystemschoice {
    const tcstransform *entry = nullptr;
    int32_t source = -1; // system indexes
    int32_t target = -1;
    int32_t targetposition = 0; // list position of the target, remembered
    bool forestry = true;       // "Лесоустройство"
    bool cadastre = true;       // "Кадастър"
};

class tedittrans
{
  public:
    tedittrans(tafile &map, taffinetrans &trans);

    tafile &map() const { return map_; }
    taffinetrans &trans() const { return trans_; }

    // Fits the pairs by the kind shown; then caption and labels follow.
    void fit();
    // Kind name + " трансформация по " + used pairs + " точки".
    std::string caption() const;
    // "a1=", "a2=", "b1=", "b2=", "c1=", "c2=" with four decimals.
    std::array<std::string, 6> labels() const;

    // The kind the pairs are fitted by; the transformation keeps it when the
    // dialog applies, restore puts back the one it had.
    void setkind(uint8_t kind);
    void restore();

    // The point-pair grid: the header and a pair's cell (column 1, the use
    // flag, has no text).
    static constexpr int32_t gridcolumns = 8;
    static const std::array<std::string, gridcolumns> &gridheader();
    std::string cell(int32_t pair, int32_t column) const;

    // A pair named with the next number, all coordinates 0, used; its index.
    int32_t newpair();
    // The pair's coordinates in full (the map's origin added) and back.
    void fullpair(int32_t pair, double &oldnorth, double &oldeast, double &newnorth, double &neweast) const;
    void setfullpair(int32_t pair, double oldnorth, double oldeast, double newnorth, double neweast);
    // Asks first; true when the pair was removed.
    bool deletepair(int32_t pair);
    void toggleused(int32_t pair);
    // Replaces the pairs by those of a point-pair file.
    void readpairs(const std::string &filename);

    // The fields as the transformation holds them, the centre in full.
    ttransfieldtexts fieldtexts() const;
    // The first field that is refused, with the message; -1 when every field
    // can be taken.
    int32_t validate(const ttransfieldtexts &texts, std::string &message) const;
    // Takes every field (validated) into the transformation; the centre from
    // the page's own fields.
    void take(const ttransfieldtexts &texts, int32_t page);

    // The question before the page's transformation; false when the user
    // does not confirm.
    bool confirm(int32_t page, const tsystemschoice &systems) const;
    // Applies the page's transformation to the map file.
    void apply(int32_t page, const tsystemschoice &systems);

  private:
    tafile &map_;
    taffinetrans &trans_;
    uint8_t kind_;
};
