// The main window's Save As: the active map window's current map file under a
// new name, or its project as a forestry exchange file of one of the versions
// the writer knows, with the save dialog that chooses the file and its type.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;
class TMainForm;

// What the save dialog is asked for; on OK it holds the user's choice.
struct tsavefiledialog {
    QString caption;
    // As the dialog lists it: "description (patterns);;...".
    QString filter;
    // The folder it starts in, an engine path.
    std::string folder;
    // The name it proposes; the chosen file's engine path on OK.
    std::string name;
    // The filter it starts on, from 1 (0 is the first); the chosen one on OK.
    int32_t type = 0;
};

// False when cancelled. Tests script the choice here; an empty hook brings
// the real dialog back.
using tsavefiledialoghook = std::function<bool(QWidget &parent, tsavefiledialog &dialog)>;
void setsavefiledialoghook(tsavefiledialoghook hook);
bool choosesavefile(QWidget &parent, tsavefiledialog &dialog);

// The Save As dialog's types: 1 the map file, 2 to 5 the exchange file of
// versions 2.00, 2.10, 2.11 and 2.12.
inline constexpr int32_t saveasmapfile = 1;

// "Запис на файл като" and the Save As tool button (tag 0) and the exchange
// items of "Export" (tags 2 to 5, the dialog's initial type). Nothing without
// an active map window.
void FileSaveAsItemClick(TMainForm &form, int32_t tag);
