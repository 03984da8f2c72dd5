// A group of pages of the options dialog. The dialog places every page by its
// caption in its fixed tab order, fills the pages when it shows, asks every
// group to check its fields before anything is taken, and applies the groups
// on OK only: Cancel leaves the settings, the tables and the map file as they
// were.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;
class tafile;

// What the pages of one showing share.
struct toptionscontext {
    // The active map window's current map file when the dialog was made, or none.
    tafile *map = nullptr;
    // The scale the edits of "Общи" and "Схема" show; the map scale becomes it on OK.
    float scale = 0;
    // A symbology table or a drawing switch changed: the scaled sizes are
    // recomputed when the dialog has applied.
    bool nomchanged = false;
    // The nomenclature file the caption names: the symbology pages keep it
    // as a file is loaded or saved there; "curnom" becomes it on OK.
    std::string nompath;
    // Set by the dialog: refreshes its caption (scale and nomenclature file).
    std::function<void()> captionchanged;
};

class toptionpages
{
  public:
    virtual ~toptionpages() = default;
    // The group's pages with their tab captions, made once for the dialog.
    virtual std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) = 0;
    // The controls from the settings and the context: at show and after "Load Ini".
    virtual void fill() = 0;
    // The first field whose text does not convert: the message in the
    // system's words, with the field to focus. An empty message when every
    // field converts.
    virtual QString validate(QWidget *&field) = 0;
    // Takes the values; run on OK after every group has validated.
    virtual void apply() = 0;
};
