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

namespace
{

// A map file without an exchange-file name has its errors under its own name.
void nameerrortable(tafile &map)
{
    if (map.exchangefile.empty()) {
        std::string folder, name, extension;
        splitfilename(map.name, folder, name, extension);
        map.exchangefile = name + extension;
    }
}

} // namespace

void propertytest(tmapchild &window)
{
    tafile *map = window.curmapfile();
    if (!map)
        return;
    nameerrortable(*map);
    Terrdbfile errors(errortableowner(*map));
    Tformprogressbar1 progresswindow(&window);
    progresswindow.setWindowTitle(QStringLiteral("Тест на данните"));
    progresswindow.show();
    tmapcheckprogress progress(progresswindow);
    thourglass cursor;
    buildpropertysections(*map, &progress);
    checkpropertysections(*map, &progress, errors);
}

void deleteoutsideclick(tmapchild &window)
{
    tafile *map = window.curmapfile();
    if (!map)
        return;
    // The window shows once the deletion has begun, after the question.
    class tshownprogress : public tmapcheckprogress
    {
      public:
        explicit tshownprogress(Tformprogressbar1 &window) : tmapcheckprogress(window), window_(window) {}
        void setline1(std::string_view text) override
        {
            window_.show();
            tmapcheckprogress::setline1(text);
        }

      private:
        Tformprogressbar1 &window_;
    };
    bool deleted = false;
    {
        Tformprogressbar1 progresswindow(&window);
        progresswindow.setWindowTitle(QStringLiteral("Изтриване на имоти извън лесо"));
        tshownprogress progress(progresswindow);
        deleted = deleteoutsideproperties(*map, &progress);
    }
    if (deleted)
        window.redraw();
}

void cadastretest(tmapchild &window)
{
    tafile *map = window.curmapfile();
    if (!map)
        return;
    nameerrortable(*map);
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
