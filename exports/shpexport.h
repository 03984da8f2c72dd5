// The shapefile layers as the graphics export dialog asks for them.
#pragma once

#include <string>

class tafile;

namespace exports
{

// layer: 1 "Подотдели всички данни", 2 "Подотдели тип насаждение", 3 "Надписи", 4 "Условни знаци", 5 "Линии"
// base: the chosen file's path without extension and without the layer's suffix; returns false with a
// message in `error` (engine string, Windows-1251) when the layer could not be written.
bool exportshplayer(int layer, const std::string &base, tafile &map, bool geographic, bool all,
                    std::string &error);

// The path without extension with a leading "_" before a file name that
// begins with a digit (a name other programs do not take).
std::string shpnamebase(const std::string &base);
// The set's path without extension: shpnamebase, then the layer's suffix.
std::string shplayerbase(int layer, const std::string &base);

} // namespace exports
