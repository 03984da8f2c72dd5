// Plain text files loaded into a map file and its project tables: the areas
// file of the map, the forestry description, the list of land districts and
// the list of numbered points. Each reads its file line by line in one pass,
// reports nothing and skips what it cannot place; a missing file does nothing.
// A read error of the file raises tgeneralerror; what was written until then
// stays.
#pragma once

#include "mapdoc/services/importsvc.h"

#include <array>
#include <cstdint>
#include <string>

class tafile;
class tprogress;

// The areas file: the map file's name with the extension ".Ar".
void readareas(tafile &map, const std::string &mapfilename);
// With a gauge, its range is the file's line count and it steps once a line.
void readleso(tafile &map, const std::string &filename, tprogress *gauge);
void readzemls(tafile &map, const std::string &filename, tprogress *gauge);
// A number that cannot be read raises tgeneralerror; the points read before
// it stay and the extents take them in.
void readpoints(tafile &map, const std::string &filename, tprogress *gauge);

// One line of a forestry description, its codes already recoded.
struct tlesoline {
    static constexpr int fieldcount = 357;
    static constexpr int speciescount = 16;
    static constexpr int compositioncount = 5;

    std::string otdel, pod; // at most 10 characters each
    int32_t tu = 0;
    tlesopod fields;
    std::array<tlesospecies, speciescount> species;
    std::array<tlesocomposition, compositioncount> composition;
};

// The line in Windows-1251.
void parselesoline(std::string line, tlesoline &rec);
// VS of the description's ownership code.
int32_t lesovs(int32_t code);
// VS from the second of the seven codes, PRED from the others, and the
// restriction codes moved to NATURAB, NATURAH and MESTOOB.
void setlesocodes(const std::array<int32_t, 7> &codes, tlesopod &fields);
