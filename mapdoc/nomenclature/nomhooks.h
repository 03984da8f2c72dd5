// What the nomenclature module needs of the higher layers: the thematic map
// layers (they write their own part of a nomenclature file) and the site-type
// reference texts of the project store. The layers register these at start-up;
// until then each does nothing (a file then ends its last section with "-1").
#pragma once

#include <functional>
#include <string>

struct tnomhooks {
    // createthemelayers: the process-wide thematic layer list with its built-in kinds.
    std::function<void()> createthemelayers;
    // tthemelist.writenom: appends every layer's lines (CR LF ended) and the line "-1".
    std::function<void(std::string &out)> themewritenom;
    // Called after a file in the old layout has been read.
    std::function<void()> oldlayoutread;
    // buildsoillists, builddepthlists, buildslopelists, prepareyieldtable.
    std::function<void()> buildreferencetexts;
    // Clears the reference texts at shutdown.
    std::function<void()> clearreferencetexts;

    void reset() { *this = tnomhooks{}; }
};

// The one program-wide instance; a test resets it.
tnomhooks &nomhooks();
