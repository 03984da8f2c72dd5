/*
 * Links running operations into a stack through outer_, innermost first, so an abort reaches only
 * the innermost.
 */
#include "foundation/operation.h"

namespace
{
toperation *innermost = nullptr;
}

toperation::toperation() : outer_(innermost)
{
    innermost = this;
}

toperation::~toperation()
{
    innermost = outer_;
}

toperation *runningoperation()
{
    return innermost;
}

bool raiseabort()
{
    if (!innermost)
        return false;
    innermost->abort();
    return true;
}
