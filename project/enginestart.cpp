#include "project/enginestart.h"

#include "geodesy/transtable.h"
#include "mapdoc/elements/samples.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "project/checks/checkstartup.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmnom.h"
#include "project/findings/errmarkerfile.h"
#include "project/findings/errornames.h"
#include "project/tables/gsstore.h"
#include "project/tables/importstore.h"
#include "project/tables/registerstore.h"
#include "project/tables/tablelayer.h"

std::string startengine()
{
    // The symbology loads kvellorn.nom at 1:10000; a missing or damaged file
    // leaves the defaults and the start goes on.
    nomstartup();
    registersamplemaker();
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
    unregistersamplemaker();
    nomshutdown();
}
