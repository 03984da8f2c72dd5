// "MIF/MID && SHP" of the main window's "Export" menu. The graphics export
// dialog lies above the shell: its unit installs it at start-up, and until
// then the item stays disabled.
#pragma once

#include <functional>

class QWidget;
class TMainForm;
class tafile;

// Shows the dialog modally for the map file.
using tmifexportdialog = std::function<void(QWidget &owner, tafile &map)>;
void setmifexportdialog(tmifexportdialog dialog);

// For the active window's current map file when it has a project: the
// project data module is pointed at the map file's folder and project, then
// the dialog is shown. Without a project nothing happens.
void mifexportclick(TMainForm &form);
