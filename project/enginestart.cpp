#include "project/enginestart.h"

#include "geodesy/transtable.h"
#include "mapdoc/cadnom.h"
#include "mapdoc/nomtables.h"
#include "project/checkstartup.h"
#include "project/dbfile.h"
#include "project/dmnom.h"
#include "project/errmarkerfile.h"
#include "project/errornames.h"
#include "project/gsstore.h"
#include "project/importstore.h"
#include "project/registerstore.h"
#include "project/tablelayer.h"

std::string startengine()
{
    // The symbology loads kvellorn.nom at 1:10000; a missing or damaged file
    // leaves the defaults and the start goes on.
    nomstartup();
    startcoordsystems();
    std::string note = cadnomstartupstep();
    // The project store: first-run settings, the register tables, then the
    // database session and the nomenclature data module.
    tablelayerstartup();
    opendatabasesession();
    createdmnom();
    registererrornames();
    registerchecks();
    // Map documents reach the project tables through the store's service.
    registergsstore();
    registererrmarkerstore();
    registerimportstore();
    registerregisterstore();
    return note;
}

void stopengine()
{
    freedmnom();
    tablelayershutdown();
    opentables().done();
    endcoordsystems();
    nomshutdown();
}
