// The inset boxes of a cadastral map file.
#include "cadastre/files/afilec.h"

namespace cadfiles
{

// A file has no inset boxes until their reading is in.
void tafilec::drawinsets(const bool &, trealcanvas &, tinsetmode, uint32_t) {}

} // namespace cadfiles
