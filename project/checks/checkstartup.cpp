/*
 * Builds the compatibility lists and the yield table before the three registrations, so a
 * registered check finds its lookups ready.
 */
#include "project/checks/checkstartup.h"

#include "project/checks/hcvcheck.h"
#include "project/checks/naturacheck.h"
#include "project/checks/siterules.h"
#include "project/checks/sitetypes.h"
#include "project/checks/yieldtables.h"

void registerchecks()
{
    buildslopelists();
    buildsoillists();
    builddepthlists();
    buildstonelists();
    prepareyieldtable();
    registersiterules();
    registerhcvcheck();
    registernaturacheck();
}
