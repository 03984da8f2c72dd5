// The register table readers of CAD exchange files: each TABLE block writes
// its rows into the current land district's register tables or parks what
// later tables complete. The readers both variants share are offered here
// for the ZEM variant's list as well.
#pragma once

#include "cadastre/import/tincadfile.h"

#include <string>
#include <string_view>

namespace cadimport
{

// Fills cadtablereaders(true).
void registercadtablereaders();

// Readers the ZEM variant takes too: streets "ULIC", issuers "IZDATELI" and
// documents "DOCS" (its own field list from version 3.00 in the ZEM variant).
ttablefactory streetsreader();
ttablefactory issuersreader();
ttablefactory docsreader();

// The data type of a register row from its begin and end dates
// ("dd.mm.yyyy" or empty), judged on the day today ("dd.mm.yyyy"): '1'
// without a begin date, '5' when it ended by today, otherwise a blank.
char rowdatatype(std::string_view begin, std::string_view end, std::string_view today);

// Positions of a document row's further values in the temporary documents
// table: the begin and end dates go to f10 and f11; the ZEM variant's order
// data (date, number, volume, register, file) to f13 to f17.

} // namespace cadimport
