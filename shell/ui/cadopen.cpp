/*
 * Reads chosen cadastral map files into a map window. For each path a1Click files an empty object
 * in the map's list, and FormOpenc takes it out, has the installed reader fill it and files it
 * again under its final name. registercadfrontends decides beforehand which commands can run at
 * all.
 */
#include "shell/ui/cadopen.h"

#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/propertychecks.h"
#include "shell/projreg.h"
#include "shell/ui/cadframe.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"

#include <QMdiArea>
#include <QPointer>

#include <exception>

bool FormOpenc(TMDIChild &window, tafilec *file, const std::string &path)
{
    tafile *map = window.curmapfile();
    const tcadreaders &readers = cadreaders();
    if (!map || !file || !readers.opena)
        return false;
    // Out of the list while it reads: its name, the sorting key, may change.
    std::unique_ptr<tafilec> own = map->cadastres().remove(file);
    if (!own)
        return false;
    bool read = false;
    std::exception_ptr failure;
    {
        // The frame lives in this inner block so that the progress window and the hourglass are
        // gone before an error is reported.
        tcadfrontend frame(window, path, false);
        // The reader works on copies of the window's origin; they are written back only after a
        // successful read.
        double east = window.originx(), north = window.originy();
        try {
            read = readers.opena(*own, path, &frame.progress(), east, north);
        } catch (const std::exception &) {
            // Kept for after the block. read is still false, so the object is not filed again and
            // is freed with own on return.
            failure = std::current_exception();
        }
        if (read) {
            window.setorigin(east, north);
            // A file of that name is there already: this copy goes.
            tafilec *filed = map->cadastres().insert(std::move(own));
            map->markchanged();
            window.loadframe();
            if (map->gs().hascode()) {
                findelsecreateproject(*map);
                if (filed)
                    registercadlocation(*map, *filed);
            }
        }
    }
    if (failure)
        reportfileerror(path, failure);
    return read;
}

void a1Click(TMainForm &form)
{
    if (!targetavailable(ttarget::cadopena))
        return;
    tfiledialog dialog;
    dialog.filter = QStringLiteral("*.a (*.a)");
    dialog.folder = isblank(form.loaddir()) ? datafolder() : form.loaddir();
    dialog.multiple = true;
    const std::vector<std::string> files = choosefiles(form, dialog);
    // Cancelling ends here, before a new map window could be made for nothing.
    if (files.empty())
        return;
    // QPointer turns null when the window is destroyed, which is why each pass and the final
    // redraw test it again.
    QPointer<TMDIChild> window = dynamic_cast<TMDIChild *>(form.activemapwindow());
    if (!window)
        window = dynamic_cast<TMDIChild *>(form.newmapwindow());
    if (!window)
        return;
    for (const std::string &path : files) {
        if (!window || !window->curmapfile())
            break;
        std::string folder, name, extension;
        splitfilename(path, folder, name, extension);
        form.setloaddir(folder);
        std::unique_ptr<tafilec> file = newcadfile(*window, path);
        if (!file)
            break;
        // Filed first because FormOpenc finds its object by removing it from this list.
        tafilec *filed = window->curmapfile()->cadastres().insert(std::move(file));
        // Already among the map's cadastral files.
        if (!filed)
            continue;
        // A failed read frees the object, so filed must not be used after this call; the loop goes
        // on with the next path.
        FormOpenc(*window, filed, path);
    }
    if (window)
        window->redraw();
    form.UpdateMenuItems();
}

void registercadfrontends()
{
    const tcadreaders &readers = cadreaders();
    const bool files = cadastreservice() != nullptr && cadpropertyservice() != nullptr;
    settargetavailable(ttarget::cadastre, files);
    settargetavailable(ttarget::cadopena, files && bool(readers.opena));
    // An import also converts and saves what it read.
    const bool frontends = bool(readers.convert) && bool(readers.save);
    // With both services and opena installed but no convert, "*.a" is enabled while all three
    // imports stay disabled.
    settargetavailable(ttarget::cadimportzem, frontends && files && bool(readers.importzem));
    settargetavailable(ttarget::cadimportcad, frontends && files && bool(readers.importcad));
    settargetavailable(ttarget::cadimportshp, frontends && files && bool(readers.importshp));
}
