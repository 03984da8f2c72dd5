// Edit commands: one undo item per change to an element of a map file. The
// caller makes the change; the command only reverts and repeats it, and shows
// the effect at once on the map window without a full repaint.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class tafile;
class tdrob;
class tgobject;
class tline;
class totdel;
class trealcanvas;
class tsign;
class ttext;

// A map window that keeps a picture of the map: the edits draw into it too, so
// the picture stays current. The shell's map window implements it beside tmapwindow.
class tpicturewindow
{
  public:
    virtual ~tpicturewindow() = default;
    // Runs the drawing on a canvas over the picture with the window's mapping
    // and shows the picture; nothing when there is no picture.
    virtual void drawonpicture(const std::function<void(trealcanvas &)> &draw) = 0;
};

// Undo and redo state of an edit. While the element is out of the map file
// (in map 0) it belongs to the command, which disposes of it.
class teditcmd : public tundoitem
{
  public:
    teditcmd(tafile &map, tgobject *element);
    ~teditcmd() override;
    teditcmd(const teditcmd &) = delete;
    teditcmd &operator=(const teditcmd &) = delete;

    tgobject *element() const { return element_; }
    tafile &map() const { return *map_; }
    bool inmap() const { return inmap_ != 0; }

  protected:
    void setinmap(bool value) { inmap_ = value ? 1 : 0; }
    // In the window's background colour.
    void erase() { erase(*element_); }
    void erase(tgobject &element);
    // In the colour of the element's type in the symbology tables.
    void showincolour() { showincolour(*element_); }
    void showincolour(tgobject &element);
    // The element's own drawing.
    void show();

  private:
    tgobject *element_;
    tafile *map_;
    uint8_t inmap_ = 1;
};

// Files a sign or a fraction label back where an undo or redo says it belongs.
// The insert operations refuse a near duplicate; a restored state is filed all
// the same, so that the element is never left outside every list.
void refilesign(tafile &map, tsign *sign, int32_t number);
void refilefraction(tafile &map, tdrob *label, uint8_t kind);

// ---- Signs ----

class taddsigncmd : public teditcmd
{
  public:
    taddsigncmd(tafile &map, tsign *sign);
    void redo() override;
    void undo() override;
};

class tdelsigncmd : public teditcmd
{
  public:
    // The caller has already taken the sign out of the map file.
    tdelsigncmd(tafile &map, tsign *sign);
    void redo() override;
    void undo() override;
};

class tmovesigncmd : public teditcmd
{
  public:
    tmovesigncmd(tafile &map, tsign *sign, double x, double y);
    void redo() override { undo(); }
    void undo() override;

  private:
    double x_, y_;
};

class trotatesigncmd : public teditcmd
{
  public:
    trotatesigncmd(tafile &map, tsign *sign, float angle);
    void redo() override { undo(); }
    void undo() override;

  private:
    float angle_;
};

// Number, position and angle, copied before the caller changes them.
class teditsigncmd : public teditcmd
{
  public:
    teditsigncmd(tafile &map, tsign *sign);
    void redo() override { undo(); }
    void undo() override;

  private:
    double x_, y_;
    float angle_;
    int32_t number_;
};

// ---- Texts ----

class taddtextcmd : public teditcmd
{
  public:
    taddtextcmd(tafile &map, ttext *text);
    void redo() override;
    void undo() override;
};

class tmovetextcmd : public teditcmd
{
  public:
    tmovetextcmd(tafile &map, ttext *text, float x, float y);
    void redo() override { undo(); }
    void undo() override;

  private:
    float x_, y_;
};

class trotatetextcmd : public teditcmd
{
  public:
    trotatetextcmd(tafile &map, ttext *text, float angle);
    void redo() override { undo(); }
    void undo() override;

  private:
    float angle_;
};

// Type, string, spacing, own style, position, angle and placement.
class tedittextcmd : public teditcmd
{
  public:
    tedittextcmd(tafile &map, ttext *text);
    void redo() override { undo(); }
    void undo() override;

  private:
    int32_t type_;
    std::string text_;
    float spacing_;
    // The style a type-0 text keeps of its own.
    std::optional<ttextstyle> ownstyle_;
    double x_, y_;
    float angle_;
    uint8_t placement_;
};

// ---- Lines ----

class taddlinecmd : public teditcmd
{
  public:
    taddlinecmd(tafile &map, tline *line);
    void redo() override;
    void undo() override;
};

// A line extended, continued or given a point: its range before the change.
class tlinerangecmd : public teditcmd
{
  public:
    tlinerangecmd(tafile &map, tline *line, int32_t firstpoint, int32_t lastpoint);
    void redo() override { undo(); }
    void undo() override;

  private:
    int32_t first_, last_;
};

// Type, width, patterned and visible flags.
class teditlinecmd : public teditcmd
{
  public:
    teditlinecmd(tafile &map, tline *line);
    void redo() override { undo(); }
    void undo() override;

  private:
    int32_t linetype_;
    float width_;
    uint8_t patterned_, storedflag_;
};

// Made before the reversal. Besides the range and the dash phase, every undo
// and redo turns the line's direction in the rings of its contours, as the
// reversal did, so that the rings stay closed.
class treverselinecmd : public teditcmd
{
  public:
    treverselinecmd(tafile &map, tline *line);
    void redo() override { undo(); }
    void undo() override;

  private:
    int32_t first_, last_;
    float dashphase_;
};

// The other lines of the map through the line's point at index. Equal points
// share one record of the store, so moving it moves all of these lines: the
// caller takes them before the move and gives each its bounds again after it.
std::vector<tline *> linesthrough(const tafile &map, const tline &line, int32_t index);

// One point of a line: the point-store record itself is written back. Made
// before the move, it takes the record that stands for the point then: a move
// onto another line's point joins that record to the other's, and the undo
// separates them again instead of moving the other line's point away.
class tmovepointcmd : public teditcmd
{
  public:
    tmovepointcmd(tafile &map, tline *line, int32_t index, float x, float y);
    void redo() override { undo(); }
    void undo() override;

  private:
    int32_t index_;
    int32_t own_;
    float x_, y_;
};

// ---- Fraction labels ----

class taddfractioncmd : public teditcmd
{
  public:
    taddfractioncmd(tafile &map, tdrob *label);
    void redo() override;
    void undo() override;
};

class tmovefractioncmd : public teditcmd
{
  public:
    tmovefractioncmd(tafile &map, tdrob *label, float x, float y);
    void redo() override { undo(); }
    void undo() override;

  private:
    float x_, y_;
};

// Kind, numerator, denominator and position.
class teditfractioncmd : public teditcmd
{
  public:
    teditfractioncmd(tafile &map, tdrob *label);
    void redo() override { undo(); }
    void undo() override;

  private:
    int32_t kind_;
    std::string numerator_, denominator_;
    double x_, y_;
};

// ---- Any element ----

// A compartment entry out of the map's list, its contours out of the contour
// lists of their lines; and back. putbackotdel answers false, and leaves the
// entry out, when the list holds another compartment of the name.
void takeoutotdel(tafile &map, totdel *entry);
bool putbackotdel(tafile &map, totdel *entry);

// A compartment the user made (in the compartment picker): undone, it leaves
// the map, so that a compartment of its name deleted before can come back.
class taddotdelcmd : public teditcmd
{
  public:
    taddotdelcmd(tafile &map, totdel *entry);
    void redo() override;
    void undo() override;
};

// The caller has already taken the element out of the map file (a compartment
// entry with takeoutotdel).
class tdeletecmd : public teditcmd
{
  public:
    tdeletecmd(tafile &map, tgobject *element);
    void redo() override;
    void undo() override;
};

class tmovecmd : public teditcmd
{
  public:
    tmovecmd(tafile &map, tgobject *element, float x, float y);
    void redo() override { undo(); }
    void undo() override;

  private:
    float x_, y_;
};

class trotatecmd : public teditcmd
{
  public:
    trotatecmd(tafile &map, tgobject *element, float angle);
    void redo() override { undo(); }
    void undo() override;

  private:
    float angle_;
};
