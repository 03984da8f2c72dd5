// The main window's commands that bring files into map windows: map files
// into a new or the active window, further map files into the current one,
// forestry exchange files as new projects. The window reads; these commands
// pick the files, choose or make the window and keep the last-files list.
#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class TMainForm;

// What a file dialog is asked for.
struct tfiledialog {
    // As the dialog lists it: "description (patterns)".
    QString filter;
    // The folder it starts in, an engine path: the one last used, else the data folder.
    std::string folder;
    // Several files may be chosen.
    bool multiple = false;
};

// The chosen files as engine paths, in the dialog's order; empty when cancelled.
using tfiledialoghook = std::function<std::vector<std::string>(QWidget &parent, const tfiledialog &dialog)>;
// Tests script the choice here; an empty hook brings the real dialog back.
void setfiledialoghook(tfiledialoghook hook);
std::vector<std::string> choosefiles(QWidget &parent, const tfiledialog &dialog);

// The project backup's save dialog becomes the platform's file dialog.
void registersavedialog();
// "desc|pattern|desc|pattern" as the dialog lists it: "desc (pattern);;...".
QString dialogfilter(const std::string &filter);

// "Отваряне на прозорец": the chosen map files in one new window; files open
// elsewhere have their window brought to the front instead.
void openwindowclick(TMainForm &form);
// "Отваряне на файл": the chosen map files into the active window (a new one
// without it), each file not already there.
void openfileclick(TMainForm &form);
// "Нов файл": a new empty map file in the active window.
void newfileclick(TMainForm &form);
// "Добавяне на файл": the chosen map files' elements into the current map file.
void addfileclick(TMainForm &form);
// "ZEM 2.10 / 2.11 / 2.12 тест лесоустройство": one exchange file as a new project in a new window.
void zemin1Click(TMainForm &form);

// The text imports of "Import": one chosen file read into the active
// window's current map file.
enum class ttextimport : uint8_t { points, leso, zemls, areas };
void readtextclick(TMainForm &form, ttextimport kind);

// Tells the user of an error that reading or importing a file raised: the
// file, the line where the reader knows it, and what went wrong.
void reportfileerror(const std::string &path, std::exception_ptr error);
// The same for a command of the menus, named by its caption.
void reportcommanderror(const QString &caption, std::exception_ptr error);
