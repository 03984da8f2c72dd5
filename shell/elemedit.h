// Editing one map element through its property dialog: the dialog edits a
// working copy; the element takes the copy's values, with an undo item, only
// when something changed. The dialogs themselves are the shell's widgets; the
// window hands them in as call-backs so that this stays free of Qt.
#pragma once

#include <cstdint>
#include <functional>

class tafile;
class tdrob;
class tline;
class tmapview;
class tsign;
class ttext;

// The dialogs. Each edits the copy and the current type of its kind and
// answers whether the user confirmed.
using tlinedialogfn = std::function<bool(tline &copy, int32_t &linetype, bool readonly)>;
using tsigndialogfn = std::function<bool(tsign &copy, int32_t &signtype, double x0, double y0)>;
using ttextdialogfn = std::function<bool(ttext &copy, int32_t &texttype, double x0, double y0)>;
using tfractiondialogfn = std::function<bool(tdrob &copy, int32_t &drobtype, double x0, double y0)>;

// The current type of the kind becomes the element's before the dialog opens;
// a changed current type re-files the element. Applied only while editing is
// permitted and no cadastral file is active.
void editline(tmapview &view, tafile &map, tline &line, int32_t &linetype, const tlinedialogfn &dialog);
void editsign(tmapview &view, tafile &map, tsign &sign, int32_t &signtype, const tsigndialogfn &dialog);
// A type-0 text is always applied: its own font record is not compared.
void edittext(tmapview &view, tafile &map, ttext &text, int32_t &texttype, const ttextdialogfn &dialog);
// True when the label changed.
bool editfraction(tmapview &view, tafile &map, tdrob &label, int32_t &drobtype,
                  const tfractiondialogfn &dialog);

// The store index of the line's vertex nearest to the point.
int32_t nearestvertex(const tline &line, float x, float y);
// The vertex dialog edits the stored (relative) coordinates; a moved point
// moves every element that shares it, with an undo item, and the window redraws.
using tpointdialogfn = std::function<bool(float &x, float &y)>;
bool editpoint(tmapview &view, tafile &map, tline &line, int32_t index, const tpointdialogfn &dialog);
