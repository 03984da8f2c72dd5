// The front end of the graphics export dialog in the main window.
#include "shell/ui/mifexportmenu.h"

#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "project/tables/dmdata.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"

#include <string>

namespace
{
// The dialog lives in a function's static, built at the first call, so it exists whichever unit
// installs it first at start-up.
tmifexportdialog &installed()
{
    static tmifexportdialog dialog;
    return dialog;
}
} // namespace

void setmifexportdialog(tmifexportdialog dialog)
{
    installed() = std::move(dialog);
    // The flag is read from the stored function, since the parameter has been moved from. An empty
    // function disables the item.
    settargetavailable(ttarget::mifexport, bool(installed()));
    if (TMainForm *form = mainform())
        form->UpdateMenuItems();
}

void mifexportclick(TMainForm &form)
{
    tmapchild *window = form.activemapwindow();
    tafile *map = window ? window->curmapfile() : nullptr;
    if (!map || !map->gs().hascode() || !installed())
        return;
    // Without a data module the folder is not set, but the dialog is still shown.
    if (T_DMData *data = form.DMData()) {
        std::string folder, name, extension;
        splitfilename(map->name, folder, name, extension);
        data->SetDirEknm(folder, map->gs().code());
    }
    installed()(form, *map);
}
