// Text of the engine (Windows-1251) as RTF text: every byte above 0x7F as a
// \uN escape followed by the byte itself as the fallback for readers that
// know no Unicode (with \uc1 in force), braces and backslashes escaped, so
// that no text can break the document it is written into.
#pragma once

#include <string>
#include <string_view>

namespace richtext
{

enum class Controls : unsigned char {
    keep, // a tab becomes \tab, a line end (CR, LF or CR LF) \line
    drop, // control characters are left out (texts placed at fixed positions)
};

std::string rtfescape(std::string_view text, Controls controls = Controls::keep);

} // namespace richtext
