// The text dump of a shapefile for inspection: the headers of its main and
// index files and every record with its index entry, box, parts and points.
#pragma once

#include <string>
#include <string_view>

namespace exports
{

// The dump of a main file and its index file as text (Windows-1251, CR LF).
// False with the reason in error when the bytes are not a readable
// shapefile; text then holds what was read before the damage.
bool shpdumptext(std::string_view name, std::string_view shp, std::string_view shx, std::string &text,
                 std::string &error);

// Reads the chosen ".shp" and the ".shx" of the same name and writes the
// dump beside them with the extension ".txt" (names in Windows-1251).
// Nothing is written when the files cannot be read; false with the reason.
bool shpdumpfile(const std::string &shpname, std::string &error);

} // namespace exports
