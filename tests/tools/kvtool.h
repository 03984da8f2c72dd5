// What the export writers of kvtool, each in a file of its own, share with
// its commands.
#pragma once

#include <functional>
#include <string>

class tafile;

// The message on standard error; 1.
int kvtoolfail(const std::string &message);
// The argument as an absolute engine path.
std::string kvtoolpath(const char *arg);
// The work on the map file, read as the map window reads it, with the engine
// started and every message on standard error; 1 when it cannot be read.
int kvtoolwithmap(const char *mapfile, const std::function<int(tafile &map)> &work);

// kvtool export MAP.A OUT.mif [--geographic]
int exportmif(int argc, char **argv);
