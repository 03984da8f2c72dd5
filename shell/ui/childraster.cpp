// The map window's rasters: images chosen in its open dialog become rasters
// of the current map file, carried into the map's coordinate system when
// theirs differs; the rasters dialog comes back after each point it asks the
// map for.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/raster/rectify.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/mapcommands.h"
#include "shell/ui/childwin.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/rastersdlg.h"

namespace
{
const char *const rasterfilter =
    "*.bmp|*.bmp|*.jpeg|*.jpeg|*.jpg|*.jpg|*.gif|*.gif|*.tiff|*.tiff;*.tif|*.bmpjorb|*.bmpjorb";

bool listed(const trasterlist &list, const std::string &name)
{
    for (int32_t i = 0; i < list.count(); ++i)
        if (list.at(i)->filenameonly() == name)
            return true;
    return false;
}
} // namespace

bool TMDIChild::chooserasters()
{
    tafile *map = curmap_;
    if (!map)
        return false;
    tfiledialog dialog;
    dialog.filter = dialogfilter(rasterfilter);
    // The map file's folder, where its images usually lie.
    std::string folder, name, extension;
    splitfilename(map->name, folder, name, extension);
    dialog.folder = folder.empty() ? datafolder() : folder;
    dialog.multiple = true;
    const std::vector<std::string> files = choosefiles(*this, dialog);
    if (files.empty())
        return false;
    for (const std::string &file : files) {
        // A second raster of the name would rebuild the first one's cache file.
        if (listed(map->rasters(), withoutfolder(file)))
            continue;
        const uint8_t wassaved = map->saved;
        tbit *raster =
            map->rasters().add(std::make_unique<tbit>(floatrect(0, 0, 1000, 1000), map, file, true));
        if (!raster)
            continue;
        map->markchanged();
        if (raster->csystem >= 0 && map->csystem >= 0 && raster->csystem != map->csystem) {
            std::string error;
            trectifyresult result;
            {
                Tformprogressbar window(this);
                window.setWindowTitle(fromwin(std::string("Трансформация на "_w) + file));
                window.show();
                tmapprogress gauge(window);
                raster->transformrefpoints(raster->csystem, map->csystem);
                raster->csystem = map->csystem;
                result = rectify(*raster, &gauge, trectifymode::fit, &error);
            }
            if (result != trectifyresult::done) {
                // Its points are in the map's system now, its image still in
                // its own: a raster that cannot be carried over is not added.
                map->rasters().remove(raster);
                delete raster;
                map->saved = wassaved;
                if (result == trectifyresult::toofew)
                    error = "Точките са по-малко от 3"_w;
                else if (error.empty())
                    error = "Растерът не може да бъде трансформиран."_w;
                showmsg(std::string("Растерът "_w) + file + std::string(" не е добавен: "_w) + error);
                continue;
            }
        }
        showextents(raster->bounds);
    }
    return true;
}

void TMDIChild::addandeditrasters()
{
    if (chooserasters())
        editbm();
}

void TMDIChild::editbm()
{
    tafile *map = curmap_;
    if (!map)
        return;
    trastershost host;
    host.zoomrect = [this](const tfloatrect &rect) { showextents(rect); };
    host.addrasters = [this] { return chooserasters(); };
    // One dialog shown again after each point it asks for, so that it keeps
    // its selection.
    TrastersDlg dialog(*map, std::move(host), this);
    for (;;) {
        const int result = dialog.exec();
        trefpoint *point = dialog.handedpoint();
        if (result == TrastersDlg::moverefpointresult) {
            if (point)
                commands_->moverefpoint(*point);
            SelectMapCommand(0);
        } else if (result == TrastersDlg::realrefpointresult) {
            if (point)
                commands_->setrefpointreal(*point);
        } else {
            return;
        }
    }
}
