/*
 * Keeps one settings object, built on the first call and shared by later callers.
 */
#include "mapdoc/shellsvc.h"

tshellsettings &shellsettings()
{
    static tshellsettings settings;
    return settings;
}
