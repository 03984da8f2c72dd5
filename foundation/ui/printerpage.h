// The geometry of the current printer's page, from Qt's page layout and the
// printer's resolution.
#pragma once

#include "foundation/helpers.h"

class QPrinter;

// The printer that print set-up chooses and printing uses.
QPrinter &currentprinter();
tprintercaps printercaps(const QPrinter &printer);
void printerpage(tprinterpage &page);
