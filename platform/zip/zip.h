// Zip archives of the project backup, through libzip. Names are native paths
// (UTF-8 on this system); members are stored under their names relative to
// the root folder, with "/" separators, deflated.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zipfile
{

struct Result {
    bool ok = false;
    // Why it failed (ASCII, from the library); empty on success.
    std::string error;
    // The members written, in the order given.
    std::vector<std::string> added;
};

// Writes the archive anew (an existing file is replaced only when the whole
// archive was written) from files named relative to root. A name that is no
// regular file is skipped, as is one that leaves the root; an archive that
// would hold no member is not written and fails.
Result create(const std::filesystem::path &archive, const std::filesystem::path &root,
              const std::vector<std::string> &members);

// The member names in the archive's order; false with a reason when the file
// is not a readable archive.
bool list(const std::filesystem::path &archive, std::vector<std::string> &names, std::string &error);

// The bytes of one member; false with a reason when it is missing or damaged.
bool read(const std::filesystem::path &archive, const std::string &member, std::string &bytes,
          std::string &error);

} // namespace zipfile
