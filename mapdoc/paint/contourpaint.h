// Painting, naming and listing contours: fills and outlines, labels through a
// cadastral layer, the cadastral attributes, the descriptive texts, the
// identifiers of hunting contours and the grid of a contour's boundary points.
// The member functions of tcontour and thuntcontour declared in contours.h
// under "contourpaint.cpp" live here too.
#pragma once

#include "foundation/devcanvas.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class tcontour;
class tline;
class trealcanvas;

// A grid of texts with one fixed header row, as the map window's point list
// shows it. The window measures texts in its own font; the cells, widths and
// row objects live here so that the engine fills them without a display.
class tpointsgrid
{
  public:
    virtual ~tpointsgrid() = default;

    // Pixels in the grid's font.
    virtual int32_t textwidth(std::string_view text) const = 0;
    virtual int32_t textheight(std::string_view text) const = 0;

    // Cells beyond the new size are dropped, new ones are empty.
    void setsize(int32_t cols, int32_t rows);
    int32_t colcount() const { return cols_; }
    int32_t rowcount() const { return rows_; }
    int32_t fixedrows() const { return fixedrows_; }
    void setfixedrows(int32_t rows) { fixedrows_ = rows; }

    // Outside the grid: "collection error".
    const std::string &cell(int32_t col, int32_t row) const;
    void setcell(int32_t col, int32_t row, std::string_view text);
    void clearrow(int32_t row);
    // The value a row stands for (the point-store index of its point), -1 when none.
    int32_t rowobject(int32_t row) const;
    void setrowobject(int32_t row, int32_t value);

    int32_t colwidth(int32_t col) const;
    void setcolwidth(int32_t col, int32_t width);
    int32_t defaultrowheight() const { return defaultrowheight_; }
    void setdefaultrowheight(int32_t height) { defaultrowheight_ = height; }

  private:
    std::size_t at(int32_t col, int32_t row) const;

    int32_t cols_ = 0;
    int32_t rows_ = 0;
    int32_t fixedrows_ = 1;
    int32_t defaultrowheight_ = 0;
    std::vector<std::string> cells_;
    std::vector<int32_t> objects_;
    std::vector<int32_t> widths_;
};

// Header texts of a point list.
extern const std::string_view pointsgridnumber; // "№ по ред"
extern const std::string_view pointsgridpoint;  // "№ на точка"
extern const std::string_view pointsgridx;      // "      X"
extern const std::string_view pointsgridy;      // "      Y"
// The header row and one empty row: the list of an object not found.
void resetpointsgrid(tpointsgrid &grid);

// The class record of a thematic map (the layers' tthemeitem) as far as the
// contour painting builds one: two values and a size for the fill, the fill
// kind, a colour and a plotter colour.
struct tthemeclass {
    int32_t value1 = 0;
    int32_t value2 = 0;
    float size = 0;
    uint8_t fillkind = 0;
    tcolor colour = 0;
    tcolor plotcolour = 0;
};
// A fill kind of 3 or more becomes 2 (solid), as the layers' constructor stores it.
tthemeclass themeclass(int32_t value1, int32_t value2, float size, int32_t fillkind, tcolor colour,
                       tcolor plotcolour);

// The thematic fill of one contour (fillthemecontour of the map layers), which
// the layers register at start-up; until then the fills of the selected
// contour and of the sketches draw nothing.
struct tthemefill {
    std::function<void(const bool &abort, trealcanvas &canvas, tcontour &contour, const tthemeclass &item)>
        fillcontour;
};
tthemefill &themefill();

// The contour's description: "подотдел 12/а", "имот 1.234.0", "УПИ III от квартал 15"...
std::string DescribeContour(const tcontour &contour);
// The compartment, "/" and the sub-compartment name, MIK to Windows-1251.
std::string otdelpodname(std::string_view compartment, std::string_view name);

// A hunting identifier "A12.3-2-5" cut into its numbers: the prefix is the
// first character, region and sub-number come before the first "-" (split at
// "."), the area number before the next "-", the contour number after it.
struct thuntid {
    std::string prefix;
    int32_t region = 0;
    int32_t subnumber = 0;
    int32_t areanumber = 0;
    int32_t contournumber = 0;
};
thuntid parsehuntid(std::string_view text);

// The property contours along a line whose class is a blank or "0", with the
// subtraction references of each; mixed is 1 when two of them lie in
// different cadastral regions, else 0.
int32_t countparcels(const tline &line, uint8_t &mixed);
