// The page stream as plain text in Windows-1251: a text line per line of the
// page, texts set in columns of 2 mm, pages separated by form feeds.
#pragma once

#include "platform/report/pagestream.h"

#include <filesystem>
#include <string>

namespace report
{

std::string plaintext(const Document &document);
// Throws tgeneralerror; an existing file is replaced only when the new one is whole.
void writeplaintext(const Document &document, const std::filesystem::path &path);

} // namespace report
