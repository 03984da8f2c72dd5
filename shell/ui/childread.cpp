// The map window's text imports: numbered points, a forestry description, a
// list of land districts and an areas file read into the current map file.
// Each shows a progress window named after the file and redraws afterwards,
// also when the reader fails; a failure is told once the progress window has
// gone. The points are read aside, so that a failure leaves the map file as it
// was; the other readers write the project's tables and set areas only from
// lines they could read.
#include "shell/ui/childwin.h"

#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/file/textimport.h"
#include "shell/ui/openfiles.h"

namespace
{

// The points are read into a map of their own with the same origin, and
// taken over only once the whole file was read: a bad line leaves none of
// them behind.
void readpointsaside(tafile &map, const std::string &path, tprogress *gauge)
{
    tafile aside;
    aside.originx = map.originx;
    aside.originy = map.originy;
    readpoints(aside, path, gauge);
    const tpointstore &from = aside.points();
    tpointstore &to = map.points();
    {
        tpointbulkload bulk(to, size_t(from.count()));
        for (int32_t i = 0; i < from.count(); ++i) {
            float x = 0, y = 0;
            int32_t number = 0;
            from.getpoint(i, x, y, number);
            to.addattr(number, x, y);
        }
    }
    map.originx = aside.originx;
    map.originy = aside.originy;
    map.calcextents();
}

} // namespace

void TMDIChild::readtext(const std::string &path, const std::function<void(tafile &, tprogress *)> &read)
{
    tafile *map = curmapfile();
    if (!map)
        return;
    std::exception_ptr failure;
    {
        Tformprogressbar window(this);
        std::string folder, name, extension;
        splitfilename(path, folder, name, extension);
        window.setWindowTitle(fromwin(std::string("Четене на "_w) + name + extension));
        window.show();
        tmapprogress gauge(window);
        try {
            read(*map, &gauge);
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
    }
    if (failure)
        reportfileerror(path, failure);
    redraw();
}

void TMDIChild::Formreadtxt(const std::string &path)
{
    readtext(path, [&path](tafile &map, tprogress *gauge) { readpointsaside(map, path, gauge); });
}

void TMDIChild::Formreadleso(const std::string &path)
{
    // The description goes to the project's tables; the map file is not touched.
    readtext(path, [&path](tafile &map, tprogress *gauge) { readleso(map, path, gauge); });
}

void TMDIChild::Formreadzemls(const std::string &path)
{
    readtext(path, [&path](tafile &map, tprogress *gauge) { readzemls(map, path, gauge); });
}

void TMDIChild::Formreadar(const std::string &path)
{
    readtext(path, [&path](tafile &map, tprogress *) { readareas(map, path); });
}
