// The report service slot of the shell.
#include "shell/reportsvc.h"

namespace
{
treportservice *&slot()
{
    static treportservice *service = nullptr;
    return service;
}
} // namespace

treportservice *reportservice()
{
    return slot();
}

void setreportservice(treportservice *service)
{
    slot() = service;
}

bool reportready(uint8_t number)
{
    // Until a dispatcher is installed the slot is null; the short-circuit then answers false
    // without calling through it, which keeps the report commands disabled.
    return slot() && slot()->available(number);
}

std::string &cardcompartment()
{
    static std::string otdel;
    return otdel;
}
