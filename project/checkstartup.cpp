#include "project/checkstartup.h"

#include "project/hcvcheck.h"
#include "project/sitetypes.h"
#include "project/yieldtables.h"

void registerchecks()
{
    buildslopelists();
    buildsoillists();
    builddepthlists();
    buildstonelists();
    prepareyieldtable();
    registerhcvcheck();
}
