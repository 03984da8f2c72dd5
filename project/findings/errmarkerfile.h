// The error-marker file: the markers of a map's findings kept beside the map
// under its name with the extension ".errors", so that they survive closing
// and reopening. One Windows-1251 text line per marker in list order.
#pragma once

#include "mapdoc/services/projectsvc.h"

#include <string>
#include <string_view>

class terrmarker;
class terrmarkerlist;

// The map's name with its extension replaced by ".errors".
std::string errmarkerfilename(const tafile &map);

// The marker's line without its line end: code in 4, x and y in 10 with 3
// decimals; an overlap of sub-compartments adds both compartment/sub-compartment
// pairs, one of hunting contours both identifier texts.
std::string errmarkerline(const terrmarker &marker);
std::string errmarkerstext(const terrmarkerlist &list);

// Replaces the map's markers by those of the text. An overlap marker of
// sub-compartments is linked to the first pair of parts of its two
// sub-compartments that overlap by more than mincrossarea (m²); when none do,
// it comes back without links. A line that is not an integer and two reals
// raises tgeneralerror and leaves the map's markers as they were.
void parseerrmarkers(tafile &map, std::string_view text, double mincrossarea);

// The file of the map. Writing raises tgeneralerror when the file cannot be
// written; reading a missing file leaves the markers alone.
void writeerrmarkers(tafile &map);
void readerrmarkers(tafile &map);

// The smallest overlap (m², default 1) that links a read overlap marker; the
// check run keeps it equal to its setting.
double errmarkermincrossarea();
void seterrmarkermincrossarea(double area);

class terrmarkerfile : public terrmarkerstore
{
  public:
    // Called while the map is released: a failed write is dropped, not raised.
    void save(tafile &map) override;
    void load(tafile &map) override;
};

// Makes the process-wide marker file the map document's marker store.
void registererrmarkerstore();
