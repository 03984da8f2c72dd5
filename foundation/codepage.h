// The Cyrillic letters of the two DOS code pages of older data (MIK, the
// Bulgarian one, and CP866) against Windows-1251, and a guess of a text file's
// code page. Only the letters and the numero sign move; every other byte
// passes unchanged, so these are not full code-page translations.
#pragma once

#include <istream>
#include <string>
#include <string_view>

// MIK 80..BF become C0..FF, the numero sign D5 becomes B9.
std::string miktowin(std::string_view text);
// C0..FF become 80..BF, B9 becomes D5; other bytes of 80..BF (Ё is A8) stay.
std::string wintomik(std::string_view text);
// CP866 E0..EF (р..я) become B0..BF; А..п already agree.
std::string cp866tomik(std::string_view text);

// 1 for Windows-1251, 2 for CP866, 0 for MIK or plain ASCII. Lines are read
// until one decides, so a large file is not read to its end. A file that cannot
// be opened gives 0.
int textcodepage(const std::string &filename);
int textcodepage(std::istream &in);
int textcodepagebytes(std::string_view bytes);
