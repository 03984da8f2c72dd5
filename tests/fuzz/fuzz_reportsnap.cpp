// Report snapshot files come back from disk, where anything may have become
// of them: any bytes must read without harm, and what reads is canonical
// (writing it again gives the same bytes) and renders as text, HTML and RTF.
#include "platform/report/html.h"
#include "platform/report/plaintext.h"
#include "platform/report/rtf.h"
#include "platform/report/snapshot.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    report::Document doc;
    try {
        doc = report::readsnapshot(input);
    } catch (const report::SnapshotError &) {
        return 0;
    }
    if (report::snapshotbytes(doc) != input)
        std::abort();
    (void)report::plaintext(doc);
    (void)report::htmltext(doc);
    (void)report::rtftext(doc);
    return 0;
}
