/*
 * Holds one flag for the whole process, false until set.
 */
#include "mapdoc/elements/elements.h"

bool &paintabort()
{
    static bool flag = false;
    return flag;
}
