// The state machine's contour under construction.
#pragma once

#include "mapdoc/edit/contourbuild.h"
#include "shell/mapcommands.h"

#include <memory>
#include <string>

struct tmapcommands::tcontourwork {
    // The number in MIK; empty while no contour is being built.
    std::string number;
    // The list belongs to one map file.
    tafile *map = nullptr;
    std::unique_ptr<tcontourbuild> build;
    // A trace or generation runs.
    bool busy = false;
    // The command current when the trace began; choosing another stops it.
    uint8_t tracecommand = 0;
};
