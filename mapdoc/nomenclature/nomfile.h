// The nomenclature file (.nom): the symbology tables between runs. Written in
// layout V3.00 only (Windows-1251, CR LF); files of V1.00 to V2.xx are still
// read in their older layout, whose names are in the MIK code page.
#pragma once

#include <string>
#include <string_view>

// Loads a file into the tables; true when the named file itself was read,
// false when the default file was read instead or nothing could be read.
// A damaged old-layout file raises tgeneralerror (what was read stays).
bool readnomfile(const std::string &name);
// Reads sections 1 to 4 of a file of V3.00 or above; an older file is left unread.
void ReadNomenclatureV3(const std::string &name);
// Writes the tables in layout V3.00, replacing the file; tgeneralerror when it
// cannot be written.
void writenomfile(const std::string &name);
// readnomfile(workfolder + "kvellorn.nom").
bool reloaddefaultnom();

// The same, over bytes in memory (the readers above open the file and call these).
// readnomtext always answers true (the text itself was read).
bool readnomtext(std::string_view text);
void readnomv3text(std::string_view text);
std::string nomfiletext();

// The five characters from the first "V" of line 1; "V1.00" without one.
std::string nomversion(std::string_view line1);
