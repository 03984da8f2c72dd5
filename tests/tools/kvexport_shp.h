// kvtool's shapefile export: every layer of the map beside the output.
#pragma once

#include <string>

class tafile;

// base: the output's engine path without extension. Prints each set written;
// false with the reason on standard error when a layer fails.
bool kvexportshp(tafile &map, const std::string &base, bool geographic);
