// Written documents (.xls, RTF) handed to the desktop's default program for
// their kind, as the user expects after an export.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace office
{

// Opens the file with the desktop's program; false with the reason when the
// desktop could not (no program for the kind, a missing file), in
// Windows-1251. The file stays
// as it was written either way.
bool openfile(const std::filesystem::path &file, std::string &error);

// A document just written, opened for the user; when no program opens it,
// the user is told where it was written and, noprogram, why it did not open,
// as information: the export itself succeeded. When the file is not there,
// the reason, as a notice. False when it was not opened.
bool openwritten(const std::filesystem::path &file, std::string_view noprogram);

// What opens the files; the desktop's by default. Tests put their own in to
// see what would be opened; an empty one puts the desktop's back.
using Opener = std::function<bool(const std::filesystem::path &file)>;
void setopener(Opener opener);

} // namespace office
