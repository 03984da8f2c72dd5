// The block sections of a map file come from outside: definitions and block
// lists must read (or fail with the system's error), resolve and draw without
// reading past what was read.
#include "foundation/objects.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "mapdoc/elements/blocks.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    tpointstore store;
    tblockdefs defs;
    tblocklist list;
    try {
        std::istringstream in(text);
        int32_t lines = 0;
        ttextreader reader(in, lines);
        ReadBlockDefs(defs, reader, store);
    } catch (const tgeneralerror &) {
    }
    resolveblockrefs(defs);
    try {
        std::istringstream in(text);
        int32_t lines = 0;
        ttextreader reader(in, lines);
        ReadBlocks(list, reader, tblocksource{store, defs}, 0, 0);
    } catch (const tgeneralerror &) {
    }
    trecordcanvas device;
    trealcanvas canvas(&device, tdevicerect{0, 0, 500, 500}, floatrect(-1000, -1000, 1000, 1000));
    const bool abort = false;
    drawblocklist(list, abort, canvas);
    std::ostringstream out;
    WriteBlockDefs(defs, out);
    WriteBlocks(list, out);
    return 0;
}
