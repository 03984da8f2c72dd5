// What the compartment and sub-compartment pickers share: their lists over a
// map file's compartments and contours, the combo of the window's map files,
// lookups by item text, the colour of the focused control and the sections
// their placements are kept in.
#pragma once

#include <QObject>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QWidget;
class tafile;
class tcontour;
class tformparams;
class tmapchild;
class totdel;

// Each item carries its compartment or contour and its Windows-1251 text, so
// that lookups compare bytes as the lists were filled. Filling and selecting
// here send no signal: the pickers act on the user's changes only.

// The lists' font, in which padded names line up.
void fixedpitch(QListWidget &list);
// One item per compartment, the name padded on the left to 5 and converted
// from MIK, sorted by that text; the map's current compartment is selected,
// else the first item.
void fillotdels(QListWidget &list, const tafile &map);
// One item per contour of the compartment (none: an empty list) in its own
// order, the name converted from MIK in the form of normpod; the map's current
// contour is selected, else the first item.
void fillpods(QListWidget &list, const tafile &map, const totdel *otdel);
// The window's map files by their full names (the map alone without a
// window), the map in work selected.
void fillfiles(QComboBox &combo, const tmapchild *window, const tafile &inwork);
tafile *fileat(const QComboBox &combo, int index);

// The row whose text is exactly the text, or -1.
int findtext(const QListWidget &list, std::string_view text);
void selectrow(QListWidget &list, int row);
// The current item's text trimmed; empty when nothing is selected.
std::string selectedtrimmed(const QListWidget &list);
totdel *otdelat(const QListWidget &list, int row);
tcontour *contourat(const QListWidget &list, int row);

// The compartment field's text as the items of the compartment list read.
std::string otdelitemtext(std::string_view typed);

// The lookup of a compartment field that was left with a changed text: the
// item found is selected (row); else the choose mode says so, and the new mode
// asks whether to create it and on yes makes it in the map, current and
// marked changed, with the list filled again. Missing (also when declined)
// gives the focus back to the field.
enum class totdellookup { found, missing, created };
totdellookup lookupotdel(QListWidget &list, QLineEdit &field, tafile &map, bool newmode, int &row);

// The focused one of the controls is shown in the info-background colour,
// the others in white.
class tfocuscolours : public QObject
{
  public:
    tfocuscolours(QWidget *dialog, std::initializer_list<QWidget *> controls);
    void update(const QWidget *focused);

  private:
    std::vector<QWidget *> controls_;
};

// The placement of a picker's form, in the list the settings file loads and
// saves; made on first use.
tformparams &pickerplacement(const std::string &section);
