/*
 * Keeps a single pointer to a list owned elsewhere, set and read here.
 */
#include "shell/ui/cadthemes.h"

namespace
{
tcadthemelistif *registered = nullptr;
}

void setcadthemelist(tcadthemelistif *list)
{
    registered = list;
}

tcadthemelistif *cadthemelist()
{
    return registered;
}
