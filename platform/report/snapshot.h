// The report snapshot file: our own binary form of a page stream, which the
// preview saves and reopens. Little-endian; a versioned header, then the
// title and the pages with their items. The reader checks every count and
// length against the bytes left before it allocates, and every number
// against the range a page can hold.
#pragma once

#include "foundation/objects.h"
#include "platform/report/pagestream.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace report
{

class SnapshotError : public tgeneralerror
{
  public:
    using tgeneralerror::tgeneralerror;
};

std::string snapshotbytes(const Document &document);
// Throws SnapshotError on any damage; never reads past the bytes given.
Document readsnapshot(std::string_view bytes);

// Throws tgeneralerror; an existing file is replaced only when the new one is whole.
void writesnapshot(const Document &document, const std::filesystem::path &path);
// Throws SnapshotError for a damaged file, tgeneralerror for an unreadable one.
Document loadsnapshot(const std::filesystem::path &path);

} // namespace report
