// The engine's start and end, one sequence for the program and for the
// command-line tools, tests and benchmarks that run the engine whole: the
// symbology, the coordinate systems, the cadastral symbology, the table layer,
// the database session, the nomenclature data module, the error names, the
// checks and the project stores that map documents reach.
#pragma once

#include <string>

// The cadastral symbology's note when it could not be loaded, else empty.
std::string startengine();
// In the reverse order; after every map document is gone.
void stopengine();
