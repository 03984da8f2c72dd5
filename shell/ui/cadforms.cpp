/*
 * Keeps the pointer to the cadastral forms; availability is set before the menus refresh, so they
 * show the new state.
 */
#include "shell/ui/cadforms.h"

#include "shell/ui/mainform.h"

namespace
{
tcadformsif *registered = nullptr;
}

void setcadforms(tcadformsif *forms)
{
    registered = forms;
    settargetavailable(ttarget::cadregister, forms != nullptr);
    if (TMainForm *form = mainform())
        form->UpdateMenuItems();
}

tcadformsif *cadforms()
{
    return registered;
}
