// What the fuzz targets share: the abort that tells libFuzzer a property
// failed, and an asker that answers every message and question at once.
#pragma once

#include "foundation/ask.h"

#include <cstdlib>

namespace fuzzsupport
{

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

class tquietasker : public tasker
{
  public:
    int ask(const tmsgrequest &) override { return 1; }
};

} // namespace fuzzsupport
