#include "shell/ui/cadtest.h"

#include "foundation/operation.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/hourglass.h"
#include "foundation/ui/readfile.h"
#include "mapdoc/document/afile.h"
#include "project/checks/checkrun.h"
#include "project/checks/propertychecks.h"
#include "project/findings/errdbfile.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mapwinif.h"


#include <string>

void cadastretest(tmapchild &window)
{
    tafile *map = window.curmapfile();
    if (!map)
        return;
    if (map->exchangefile.empty()) {
        std::string folder, name, extension;
        splitfilename(map->name, folder, name, extension);
        map->exchangefile = name + extension;
    }
    Terrdbfile errors(errortableowner(*map));
    Tformprogressbar1 progresswindow(&window);
    progresswindow.setWindowTitle(QStringLiteral("Тест на данните"));
    progresswindow.show();
    tmapcheckprogress progress(progresswindow);
    thourglass cursor;
    // Esc or closing the progress window stops the requests under way.
    toperation operation;
    // The test needs the intersections of this run: without them it would
    // pass on missing data.
    if (buildcadastresections(*map, &progress) && !operation.aborted())
        checkpropertysections(*map, &progress, errors);
}
