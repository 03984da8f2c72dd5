/*
 * Builds the progress window of a cadastral read and the adapters through which readers and checks
 * report to it. The adapters are declared after the window, so they are destroyed before it.
 */
#include "shell/ui/cadframe.h"

#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"

#include <QGuiApplication>

tcadfrontend::tcadfrontend(TMDIChild &window, const std::string &path, bool twolines)
{
    if (twolines) {
        auto lines = std::make_unique<Tformprogressbar1>(&window);
        // Made while the pointer still has the two-line type; the move below hands over ownership
        // only, and the window stays at the same address.
        checkprogress_ = std::make_unique<tmapcheckprogress>(*lines);
        window_ = std::move(lines);
    } else {
        window_ = std::make_unique<Tformprogressbar>(&window);
    }
    progress_ = std::make_unique<tmapprogress>(*window_);
    std::string folder, name, extension;
    splitfilename(path, folder, name, extension);
    window_->setWindowTitle(fromwin(std::string("Четене на "_w) + name + extension));
    window_->show();
    window.forgetmarks();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

tcadfrontend::~tcadfrontend()
{
    // Qt stacks override cursors, so this takes back just the one the constructor set.
    QGuiApplication::restoreOverrideCursor();
}

std::unique_ptr<tafilec> newcadfile(TMDIChild &window, const std::string &name)
{
    tcadastreservice *service = cadastreservice();
    if (!service)
        return nullptr;
    return service->emptyafilec(&window, floatrect(1000, 1000, 0, 0), name);
}
