// The binary A file of a cadastral map: read in versions V6.11 to V6.23,
// always written as V6.23.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class tprogress;

namespace cadfiles
{

class tafilec;

inline constexpr int32_t afilefirstversion = 611;
inline constexpr int32_t afilelastversion = 623;

// Installs the reader and the writer into cadformats().
void registercadafile();

// Reads the A file into an empty cadastral file. A file of another version,
// or one whose counts, lengths or offsets do not fit its bytes, shows why and
// leaves the cadastral file as it was.
bool readafile(tafilec &file, const std::string &name, tprogress *progress);
// The same over bytes already read; name is the file's for the messages.
bool readafilebytes(tafilec &file, std::string_view bytes, const std::string &name, tprogress *progress);

// The whole file as V6.23, handed to sink in pieces in their order; false
// when sink refuses a piece. The lines are numbered 1, 2, 3 ... as written.
bool writeafileto(tafilec &file, const std::function<bool(std::string_view)> &sink);
// The same collected into one string.
std::string afilebytes(tafilec &file);
// False, with nothing said, when the file cannot be written.
bool writeafile(tafilec &file, const std::string &name);

} // namespace cadfiles
