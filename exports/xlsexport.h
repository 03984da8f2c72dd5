// What every workbook export shares: a new workbook of one sheet "Sheet1",
// its saving, which raises a failure instead of passing it by, and the
// written file handed to the desktop's spreadsheet program.
#pragma once

#include "platform/xls/xls.h"

#include <filesystem>
#include <string_view>

namespace exports
{

xls::Workbook newworkbook();

// Saves beside the target and renames over it: a failed save leaves no
// partial file and an existing file as it was. Raises tgeneralerror with the
// reason.
void saveworkbook(const xls::Workbook &book, const std::filesystem::path &file);

// Opens the file with the desktop's program for it; when the desktop cannot,
// the reason is shown and the file stays written. False then.
bool shellopenfile(const std::filesystem::path &file);
// The same for any written document, with the message to show instead of the
// reason when the desktop has no program for the file's kind.
bool shellopenfile(const std::filesystem::path &file, std::string_view noprogram);

} // namespace exports
