// The engine side of the helpers that the forms share: item texts of the
// scale lists, names from nomenclature tables, status colours of grid rows,
// marking on the map the objects a query names, copying a project folder and
// small text helpers. The map document, the cadastral files and the database
// lie above this unit; they reach it through the small interfaces below,
// which they implement (or register at start-up).
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class tgobject;
class tpointstore;

// Texts.
std::string intorblank(int32_t n);
// The general format with 15 significant digits, "." as the separator.
std::string floatorblank(double x);
std::string float1text(double x);
std::string padwith(std::string_view text, int length, std::string_view fill);
std::string padrightchar(std::string_view text, int length, char character);
std::string replaceallchars(std::string_view text, char from, char to);
std::string romandigitu(int digit, char one, char five, char ten);
std::string romannumeral(int32_t value);
int32_t romanletter(char character);
// -1 when the text is not a Roman numeral; the empty text is 0.
int32_t romantoint(std::string_view text);

// Item i (1..20) of the scale lists: "1:" and the denominator in 10 places.
std::string scaleitemtext(int i);

// A nomenclature table as lookupname reads it; the database layer adapts its tables.
class tnametable
{
  public:
    virtual ~tnametable() = default;
    virtual bool active() const = 0;
    // The NAME field of the record the table's key lookup finds for the code;
    // nothing when no record has it. May throw.
    virtual std::optional<std::string> findname(int32_t code) = 0;
};
// Empty for a missing (null) or closed table, a code it lacks and any error.
std::string lookupname(int32_t code, tnametable *table);

// The fields of one row of a grid by name; nothing when the dataset has no such field.
using tfieldsource = std::function<std::optional<std::string>(std::string_view field)>;
inline constexpr tcolor clGreen = rgbcolor(0, 128, 0);
inline constexpr tcolor clRed = rgbcolor(255, 0, 0);
inline constexpr tcolor clOlive = rgbcolor(128, 128, 0);
// The text colour of a cell of a row with DATATYPE and DOPDOC fields; the
// given colour when neither field says otherwise.
tcolor datatypecolor(const tfieldsource &row, tcolor text);
// The same for rows with a STATUS field.
tcolor statuscolor(const tfieldsource &row, tcolor text);

// A dataset's rows as the marking walks them.
class tdatasetrows
{
  public:
    virtual ~tdatasetrows() = default;
    // A position that restoreposition brings back.
    virtual int64_t position() const = 0;
    virtual void restoreposition(int64_t position) = 0;
    virtual void disablecontrols() {}
    virtual void enablecontrols() {}
    // False when there is no (further) row.
    virtual bool first() = 0;
    virtual bool next() = 0;
    // The column of the current row as text (Windows-1251).
    virtual std::string columntext(int column) const = 0;
};

// The contours of a map document as markcontours needs them. Names are in the
// map's code page (MIK).
class tcontourchain
{
  public:
    virtual ~tcontourchain() = default;
    // The first contour filed under the names, or null.
    virtual tgobject *findpodotdel(std::string_view otdel, std::string_view pod) = 0;
    // The contour after this one in its compartment's chain, or null.
    virtual tgobject *nextincompartment(const tgobject &contour) const = 0;
    virtual std::string compartment(const tgobject &contour) const = 0;
    virtual std::string subcompartment(const tgobject &contour) const = 0;
};

// Fits tcontourchain over the map document's own types (tafile, tcontour) for
// whoever may include both.
template <class tmap, class tcontourtype> class tmapcontourchain : public tcontourchain
{
  public:
    explicit tmapcontourchain(tmap &map) : map_(map) {}
    tgobject *findpodotdel(std::string_view otdel, std::string_view pod) override
    {
        tcontourtype *contour = nullptr;
        return map_.findpodotdel(otdel, pod, contour) ? contour : nullptr;
    }
    tgobject *nextincompartment(const tgobject &contour) const override
    {
        return static_cast<const tcontourtype &>(contour).next;
    }
    std::string compartment(const tgobject &contour) const override
    {
        return static_cast<const tcontourtype &>(contour).compartment;
    }
    std::string subcompartment(const tgobject &contour) const override
    {
        return static_cast<const tcontourtype &>(contour).name;
    }

  private:
    tmap &map_;
};

// Selects (mark 1) or deselects (any other mark) the contours the rows name:
// compartment in column 0, sub-compartment in column 1.
void markcontours(tcontourchain &map, tdatasetrows &rows, int mark);

// The objects of a cadastral map file as markcadobjects needs them.
class tcadobjects
{
  public:
    virtual ~tcadobjects() = default;
    // The cadastral files' cadidtonomke.
    virtual int64_t idtokey(std::string_view id, int32_t &unit) const = 0;
    // tafilec::locateobject: makes the object current.
    virtual bool locateobject(int32_t kind, std::string_view id, int32_t unit) = 0;
    virtual void setselected(bool selected) = 0;
    virtual void setattribute(uint8_t attribute) = 0;
    // The current object, kept over the walk.
    virtual void savecurrent() = 0;
    virtual void restorecurrent() = 0;
};
void markcadobjects(tcadobjects &file, tdatasetrows &rows, int mark, int attribute);

// Copies the map, tables and settings (.A, .DBF, .MDX, .INI) of one project
// folder into another, overwriting, and clears the read-only state of the
// copies. Both folders end with a separator. False when a file could not be
// copied (the others are still copied).
bool copyprojectfiles(const std::string &source, const std::string &target);

// What the samples of line-type and sign lists need of the map elements;
// the map document registers one at start-up.
class tsamplemaker
{
  public:
    virtual ~tsamplemaker() = default;
    // The world rectangle a sample of the line type spans.
    virtual tfloatrect linesamplerect(uint8_t linetype) const = 0;
    // A two-point line of the type in the store, on every drawing level (0x7FFF).
    virtual std::unique_ptr<tgobject> newtwopointline(tpointstore &store, uint8_t linetype, float x1,
                                                      float y1, float x2, float y2) = 0;
    // A sign of the number with its bounds computed.
    virtual std::unique_ptr<tgobject> newsign(uint16_t number) = 0;
    // The program-wide paint abort flag.
    virtual const bool &paintabort() = 0;
};
// Registered, not owned; null until the map document sets one.
tsamplemaker *samplemaker();
void setsamplemaker(tsamplemaker *maker);
