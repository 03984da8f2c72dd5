/*
 * The registered factory lives in a function-local static, empty until set; opening a window calls
 * it.
 */
#include "foundation/progress.h"

#include <utility>

namespace
{
tprogresswindows &registered()
{
    static tprogresswindows open;
    return open;
}
} // namespace

void setprogresswindows(tprogresswindows open)
{
    registered() = std::move(open);
}

std::unique_ptr<tprogress> openprogresswindow()
{
    return registered() ? registered()() : nullptr;
}
