// The page stream as an RTF document: every page a section of its paper
// size, every text line a paragraph with tab stops at the texts' places.
// Cyrillic is written as \uN with the Windows-1251 byte as the fallback.
#pragma once

#include "platform/report/pagestream.h"

#include <filesystem>
#include <string>

namespace report
{

std::string rtftext(const Document &document);
// Throws tgeneralerror; an existing file is replaced only when the new one is whole.
void writertf(const Document &document, const std::filesystem::path &path);

} // namespace report
