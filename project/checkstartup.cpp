/*
 * Prepares the site-type texts and yield heights, then registers the check rules; buildstonelists
 * needs the nomenclature module to exist beforehand.
 */
#include "project/checkstartup.h"

#include "project/hcvcheck.h"
#include "project/naturacheck.h"
#include "project/siterules.h"
#include "project/sitetypes.h"
#include "project/yieldtables.h"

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
