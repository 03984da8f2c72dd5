/*
 * Keeps one program-wide flag, initially false, that callers share by reference.
 */
#include "mapdoc/elements.h"

bool &paintabort()
{
    static bool flag = false;
    return flag;
}
