// Import of a forestry exchange file into a project: the project folder made
// from the enterprise code and the project year found in the file, a copy of
// the file there, the question before old data are replaced, then the reading.
#pragma once

#include "mapdoc/services/shellsvc.h" // datafolder

#include <string>

class tafile;
class tcheckprogress;

// What the pre-scan finds before anything is written.
struct tprescan {
    std::string year; // the PLANDATE text, else the DATE text; as in the file (PLANDATA is not read)
    std::string code; // the first two-character DL of PODOTDELI, HRAJON or HUNTINGS
};

// Reads the file until the enterprise code is found; the file is not converted
// from MIK. A file that cannot be opened gives empty texts.
tprescan prescanexchange(const std::string &path);

// Reads the exchange file into the map (filled in place) in the project folder
// of its enterprise code and year. False when the file is missing or in a text
// form the format does not have, its code or year is missing or unusable, the
// user keeps the old data, the file cannot be copied, or the reading failed
// (header refused, a block cut off, the map not saved). Whatever the project
// folder held stays as it was until the reading is accepted; a failure, or
// an error raised while reading (passed to the caller), leaves it so.
bool importforestzem(tafile &map, const std::string &filename, tcheckprogress *progress);
