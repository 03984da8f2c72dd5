/*
 * Keeps one pointer per service, through which the map window reaches forms it does not know. A
 * setter just replaces the pointer: it deletes nothing, and passing null makes the service
 * unavailable again.
 */
#include "shell/cardsvc.h"

namespace
{
tchooserservice *thechoosers = nullptr;
tcardservice *thecards = nullptr;
tnomservice *thenoms = nullptr;
tformservice *theforms = nullptr;
} // namespace

tchooserservice *chooserservice()
{
    return thechoosers;
}

void setchooserservice(tchooserservice *service)
{
    thechoosers = service;
}

tcardservice *cardservice()
{
    return thecards;
}

void setcardservice(tcardservice *service)
{
    thecards = service;
}

tnomservice *nomservice()
{
    return thenoms;
}

void setnomservice(tnomservice *service)
{
    thenoms = service;
}

tformservice *formservice()
{
    return theforms;
}

void setformservice(tformservice *service)
{
    theforms = service;
}
