// The main window's export front ends of the active map window's current map
// file: KML of its sub-compartments (all, the selected ones, the selected
// ones straight into the globe viewer) and the three separated-text exports,
// each behind the export save dialog and the question before a file is
// replaced; what they write is opened with the desktop's program.
#pragma once

#include <cstdint>
#include <string>

class TMainForm;

// The filter of the save dialog the exports share, as it stands between
// exports ("*.stl|*.stl"); each export puts its own in while it runs.
const std::string &exportdialogfilter();

// "Export" > "KML" (tag 0: every contour) and "Избраните в KML" (tag 1: the
// selected contours).
void KMLexportClick(TMainForm &form, int32_t tag);
// "Избраните в Google Earth": the selected contours into a temporary document
// named after the map file, opened; "Нямате избрани елементи." without a
// selection.
void GoogleEarthClick(TMainForm &form);

enum class tcsvexport {
    names, // "Изход в Excel текст"
    codes, // "Изход е Excel с код"
    zem,   // "Изход Excel от ZEM": five files
};
void CSVexportClick(TMainForm &form, tcsvexport kind);
