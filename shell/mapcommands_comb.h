// What the map window's double-line and comb commands keep for the whole run:
// the distance of a double line and the comb-line parameters that their
// dialogs show and change.
#pragma once

#include <cstdint>

// Distances and heights in millimetres on the map, slants in degrees.
struct tcombparams {
    uint8_t kind = 0;
    float firstdistance = 1.0f;
    float seconddistance = 1.0f;
    float firstheight = 2.0f;
    float secondheight = 1.0f;
    float firstslant = 90.0f;
    float secondslant = 90.0f;
};

struct tlineparams {
    // In map units; the number dialog of command 14 asks for it, command 15 measures it.
    float doubledistance = 5.0f;
    tcombparams comb;

    void reset() { *this = tlineparams{}; }
};

// The one program-wide instance; a test resets it.
tlineparams &lineparams();
