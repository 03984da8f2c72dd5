// The page stream as an HTML file (UTF-8): one block per page, each item
// placed absolutely in millimetres, texts in reading order.
#pragma once

#include "platform/report/pagestream.h"

#include <filesystem>
#include <string>

namespace report
{

std::string htmltext(const Document &document);
// Throws tgeneralerror; an existing file is replaced only when the new one is whole.
void writehtml(const Document &document, const std::filesystem::path &path);

} // namespace report
