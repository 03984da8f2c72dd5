// The sketch cuts the header and footer blocks out of the users' layout by
// their markers: whatever the layout, the body left and each block read
// again as RTF, a layout without markers stays as it was, and a single
// marker takes all that follows it.
#include "foundation/cp1251.h"
#include "platform/richtext/rtflayout.h"
#include "reports/sketch.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cstdint>
#include <string>

namespace
{

size_t occurrences(const richtext::RtfLayout &layout, const std::string &marker)
{
    size_t n = 0;
    for (size_t at = layout.find(marker); at != std::string::npos;
         at = layout.find(marker, at + marker.size()))
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    richtext::RtfLayout layout;
    std::string error;
    if (!layout.read(bytes, error))
        return 0;
    const std::string header = std::string("$глава$"_w), footer = std::string("$пета$"_w);
    const size_t headers = occurrences(layout, header), footers = occurrences(layout, footer);
    const reports::tlayoutblocks blocks = reports::cutblocks(layout);
    richtext::RtfLayout again;
    fuzzsupport::check(again.read(layout.rtf(), error));
    fuzzsupport::check(again.text() == layout.text());
    for (const std::string *piece : {&blocks.header, &blocks.footer}) {
        richtext::RtfLayout block;
        fuzzsupport::check(block.read("{\\rtf1 " + *piece + "}", error));
    }
    // Without markers the layout is all body, byte for byte.
    if (headers == 0 && footers == 0)
        fuzzsupport::check(layout.rtf() == bytes && blocks.header.empty() && blocks.footer.empty());
    if (headers == 1)
        fuzzsupport::check(occurrences(layout, header) == 0);
    return 0;
}
