// The common frame of the map window's cadastral front ends: the progress
// window, the marks forgotten and the hourglass, all undone on every way out;
// and the cadastral file object a front end reads or imports into.
#pragma once

#include "mapdoc/services/cadsvc.h"
#include "shell/ui/childwin.h"

#include <memory>
#include <string>

class Tformprogressbar;

class tcadfrontend
{
  public:
    // twolines: the window with two text lines, for the imports that also
    // build and test the intersections with the properties.
    tcadfrontend(TMDIChild &window, const std::string &path, bool twolines);
    ~tcadfrontend();
    tcadfrontend(const tcadfrontend &) = delete;
    tcadfrontend &operator=(const tcadfrontend &) = delete;

    Tformprogressbar &window() { return *window_; }
    // The gauge as the readers see it.
    tprogress &progress() { return *progress_; }
    // The two text lines as the checks see them; null for the plain window.
    tcheckprogress *checkprogress() { return checkprogress_.get(); }

  private:
    std::unique_ptr<Tformprogressbar> window_;
    std::unique_ptr<tmapprogress> progress_;
    std::unique_ptr<tmapcheckprogress> checkprogress_;
};

// A cadastral file object of the window under the name, nothing read into it
// yet; null while the program has no cadastral map files.
std::unique_ptr<tafilec> newcadfile(TMDIChild &window, const std::string &name);
