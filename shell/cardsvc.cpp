#include "shell/cardsvc.h"

namespace
{
tcardservice *thecards = nullptr;
}

tcardservice *cardservice()
{
    return thecards;
}

void setcardservice(tcardservice *service)
{
    thecards = service;
}
