// The map window's imports of cadastral exchange files and shapefiles.
#include "shell/ui/cadimports.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/services/cadsvc.h"
#include "platform/office/office.h"
#include "project/checks/checkrun.h"
#include "project/checks/propertychecks.h"
#include "project/findings/errdbfile.h"
#include "shell/projreg.h"
#include "shell/ui/cadforms.h"
#include "shell/ui/cadframe.h"
#include "shell/ui/cadtest.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"

#include <QPointer>

#include <exception>

namespace
{

enum class tkind { cad, zem, shp };

// Runs the reader of the kind; the window's common origin goes in, and a
// shapefile import that chose the file's origin sets it.
bool runimport(TMDIChild &window, tkind kind, tafilec &file, const std::string &path, tprogress &progress)
{
    const tcadreaders &readers = cadreaders();
    tafile &map = *window.curmapfile();
    double east = window.originx(), north = window.originy();
    switch (kind) {
    case tkind::cad:
        return readers.importcad && readers.importcad(file, path, map.name, &progress, east, north);
    case tkind::zem:
        return readers.importzem && readers.importzem(file, path, map.name, &progress, east, north);
    case tkind::shp:
        if (!readers.importshp || !readers.importshp(file, path, &progress, east, north))
            return false;
        window.setorigin(east, north);
        return true;
    }
    return false;
}

// The file imported into the map: in the map's system, saved, shown, its
// district a location of the map's project.
void placeimported(TMDIChild &window, tafilec &file, const std::string &path, tcadfrontend &frame)
{
    const tcadreaders &readers = cadreaders();
    tafile &map = *window.curmapfile();
    if (file.csystem() >= 0 && map.csystem >= 0 && file.csystem() != map.csystem && readers.convert)
        readers.convert(file, map.csystem, map.originx, map.originy);
    std::string folder, name, extension;
    splitfilename(path, folder, name, extension);
    frame.window().setWindowTitle(fromwin(std::string("Запис на "_w) + folder + name + ".a"));
    if (readers.save)
        readers.save(file);
    if (const auto *shown = dynamic_cast<const tafilecbase *>(&file))
        window.showextents(shown->extents());
    window.setWindowTitle(fromwin(path));
    if (map.gs().hascode()) {
        findelsecreateproject(map);
        registercadlocation(map, file);
    }
}

// The sub-compartments against the new properties, into the error table of
// the map's exchange file.
void testsections(tafile &map, tcheckprogress *progress)
{
    buildpropertysections(map, progress);
    Terrdbfile errors(errortableowner(map));
    checkpropertysections(map, progress, errors);
}

// The import of one file. own holds the file while it is not in the map's
// cadastral list; it goes in when the import succeeds.
bool importc(TMDIChild &window, tkind kind, std::unique_ptr<tafilec> own, const std::string &path,
             bool redraw)
{
    tafile *map = window.curmapfile();
    if (!map || !own)
        return false;
    // The register's forms let go of the tables the import rewrites.
    if (tcadformsif *forms = cadforms())
        forms->CloseTables();
    bool imported = false;
    std::exception_ptr failure;
    {
        tcadfrontend frame(window, path, true);
        try {
            imported = runimport(window, kind, *own, path, frame.progress());
            if (imported) {
                // The name may change with the system: it is filed afterwards.
                tafilec *file = own.get();
                placeimported(window, *file, path, frame);
                if (!map->cadastres().insert(std::move(own))) {
                    // A file of that name is already shown: it shows the
                    // saved import once read again.
                    imported = false;
                }
                map->markchanged();
                if (imported && kind != tkind::cad)
                    testsections(*map, frame.checkprogress());
            }
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
    }
    if (failure)
        reportfileerror(path, failure);
    if (redraw && imported)
        window.redraw();
    return imported;
}

// The active map window, else a new one, and whether it was made here.
QPointer<TMDIChild> targetwindow(TMainForm &form, bool &created)
{
    created = false;
    QPointer<TMDIChild> window = dynamic_cast<TMDIChild *>(form.activemapwindow());
    if (!window) {
        window = dynamic_cast<TMDIChild *>(form.newmapwindow());
        created = window != nullptr;
    }
    return window;
}

// The new cadastral file of a chosen file: in the current map file's folder,
// under the chosen file's name with ".a".
std::unique_ptr<tafilec> newimportfile(TMDIChild &window, const std::string &path)
{
    std::string mapfolder, mapname, mapext, folder, name, extension;
    splitfilename(window.curmapfile()->name, mapfolder, mapname, mapext);
    splitfilename(path, folder, name, extension);
    return newcadfile(window, mapfolder + name + ".a");
}

std::vector<std::string> choose(TMainForm &form, const char *filter, bool multiple)
{
    tfiledialog dialog;
    dialog.filter = QString::fromUtf8(filter);
    dialog.folder = isblank(form.loaddir()) ? datafolder() : form.loaddir();
    dialog.multiple = multiple;
    std::vector<std::string> files = choosefiles(form, dialog);
    if (!files.empty()) {
        std::string folder, name, extension;
        splitfilename(files.front(), folder, name, extension);
        form.setloaddir(folder);
    }
    return files;
}

bool noproject(TMainForm &form)
{
    if (dynamic_cast<TMDIChild *>(form.activemapwindow()))
        return false;
    showmsg("Прочетете данни за лесоустройствен проект"_w);
    return true;
}

} // namespace

bool FormOpenCADc(TMDIChild &window, tafilec *file, const std::string &path, bool redraw)
{
    tafile *map = window.curmapfile();
    if (!map || !file)
        return false;
    // Out of the list while it imports: its name, the sorting key, may change.
    std::unique_ptr<tafilec> own = map->cadastres().remove(file);
    return importc(window, tkind::cad, std::move(own), path, redraw);
}

bool FormOpenZemc(TMDIChild &window, std::unique_ptr<tafilec> file, const std::string &path, bool redraw)
{
    return importc(window, tkind::zem, std::move(file), path, redraw);
}

bool FormOpenshp(TMDIChild &window, std::unique_ptr<tafilec> file, const std::string &path, bool redraw)
{
    return importc(window, tkind::shp, std::move(file), path, redraw);
}

std::string opencadlog(const std::string &name)
{
    std::string error;
    if (office::openfile(nativepath(name), error))
        return {};
    return std::string("Протоколът от четенето е записан във файла "_w) + name +
           (error.empty() ? std::string() : " (" + error + ")");
}

void zem3Click(TMainForm &form)
{
    if (!targetavailable(ttarget::cadimportzem) || noproject(form))
        return;
    const std::vector<std::string> files = choose(form, "Zem файл (*.zem)", true);
    if (files.empty() || noproject(form))
        return;
    QPointer<TMDIChild> window = dynamic_cast<TMDIChild *>(form.activemapwindow());
    for (size_t i = 0; i < files.size(); ++i) {
        if (!window || !window->curmapfile())
            break;
        std::unique_ptr<tafilec> file = newimportfile(*window, files[i]);
        if (!file)
            break;
        FormOpenZemc(*window, std::move(file), files[i], i + 1 == files.size());
    }
    form.UpdateMenuItems();
}

void CAD1Click(TMainForm &form)
{
    if (!targetavailable(ttarget::cadimportcad))
        return;
    const std::vector<std::string> files = choose(form, "CAD файл (*.cad)", true);
    if (files.empty())
        return;
    bool created = false;
    QPointer<TMDIChild> window = targetwindow(form, created);
    for (size_t i = 0; i < files.size(); ++i) {
        if (!window || !window->curmapfile())
            break;
        std::unique_ptr<tafilec> file = newimportfile(*window, files[i]);
        if (!file)
            break;
        tafilec *filed = window->curmapfile()->cadastres().insert(std::move(file));
        // Already among the map's cadastral files.
        if (!filed)
            continue;
        // A failed import takes the file out of the list again.
        FormOpenCADc(*window, filed, files[i], i + 1 == files.size());
    }
    if (window && window->curmapfile()) {
        tafile &map = *window->curmapfile();
        if (map.cadastres().count() > 0 && cadpropertyservice())
            propertytest(*window);
        else if (created && map.cadastres().count() == 0)
            window->close();
    }
    form.UpdateMenuItems();
}

void SHP2Click(TMainForm &form)
{
    if (!targetavailable(ttarget::cadimportshp) || noproject(form))
        return;
    auto *window = dynamic_cast<TMDIChild *>(form.activemapwindow());
    if (!window || !window->curmapfile())
        return;
    if (window->curmapfile()->csystem == -1) {
        showmsg("Въведете координатна система на лесоустройствен проект"_w);
        return;
    }
    const std::vector<std::string> files = choose(form, "SHP file (*.shp)", false);
    if (files.empty())
        return;
    QPointer<TMDIChild> target = window;
    std::unique_ptr<tafilec> file = newimportfile(*window, files.front());
    if (file && target)
        FormOpenshp(*target, std::move(file), files.front(), true);
    form.UpdateMenuItems();
}
